#include "business/model/RssRecords.h"

#include "business/model/RecordJson.h"

#include <QDateTime>

using jsonread::fromQString;

RssSource RssSource::fromJson(const ojson &v)
{
    using namespace jsonread;
    recordjson::requireObject(v);
    RssSource r;
    r.lastUpdateTime = QDateTime::currentMSecsSinceEpoch();
    r.sourceUrl = text(v, "sourceUrl", r.sourceUrl);
    r.sourceName = text(v, "sourceName", r.sourceName);
    r.sourceIcon = text(v, "sourceIcon", r.sourceIcon);
    r.sourceGroup = text(v, "sourceGroup", r.sourceGroup);
    r.sourceComment = text(v, "sourceComment", r.sourceComment);
    r.enabled = integer(v, "enabled", r.enabled);
    r.variableComment = text(v, "variableComment", r.variableComment);
    r.jsLib = text(v, "jsLib", r.jsLib);
    r.enabledCookieJar = integer(v, "enabledCookieJar", r.enabledCookieJar);
    r.concurrentRate = text(v, "concurrentRate", r.concurrentRate);
    r.header = text(v, "header", r.header);
    r.loginUrl = text(v, "loginUrl", r.loginUrl);
    r.loginUi = text(v, "loginUi", r.loginUi);
    r.loginCheckJs = text(v, "loginCheckJs", r.loginCheckJs);
    r.coverDecodeJs = text(v, "coverDecodeJs", r.coverDecodeJs);
    r.sortUrl = text(v, "sortUrl", r.sortUrl);
    r.singleUrl = integer(v, "singleUrl", r.singleUrl);
    r.articleStyle = integer(v, "articleStyle", r.articleStyle);
    r.ruleArticles = text(v, "ruleArticles", r.ruleArticles);
    r.ruleNextPage = text(v, "ruleNextPage", r.ruleNextPage);
    r.ruleTitle = text(v, "ruleTitle", r.ruleTitle);
    r.rulePubDate = text(v, "rulePubDate", r.rulePubDate);
    r.ruleDescription = text(v, "ruleDescription", r.ruleDescription);
    r.ruleImage = text(v, "ruleImage", r.ruleImage);
    r.ruleLink = text(v, "ruleLink", r.ruleLink);
    r.ruleContent = text(v, "ruleContent", r.ruleContent);
    r.contentWhitelist = text(v, "contentWhitelist", r.contentWhitelist);
    r.contentBlacklist = text(v, "contentBlacklist", r.contentBlacklist);
    r.style = text(v, "style", r.style);
    r.enableJs = integer(v, "enableJs", r.enableJs);
    r.loadWithBaseUrl = integer(v, "loadWithBaseUrl", r.loadWithBaseUrl);
    r.injectJs = text(v, "injectJs", r.injectJs);
    r.lastUpdateTime = integer(v, "lastUpdateTime", r.lastUpdateTime);
    r.customOrder = integer(v, "customOrder", r.customOrder);
    return r;
}

ojson RssSource::toJson() const
{
    ojson o = ojson::object();
    o["sourceUrl"] = fromQString(sourceUrl);
    o["sourceName"] = fromQString(sourceName);
    o["sourceIcon"] = fromQString(sourceIcon);
    o["sourceGroup"] = fromQString(sourceGroup);
    o["sourceComment"] = fromQString(sourceComment);
    o["enabled"] = enabled;
    o["variableComment"] = fromQString(variableComment);
    o["jsLib"] = fromQString(jsLib);
    o["enabledCookieJar"] = enabledCookieJar;
    o["concurrentRate"] = fromQString(concurrentRate);
    o["header"] = fromQString(header);
    o["loginUrl"] = fromQString(loginUrl);
    o["loginUi"] = fromQString(loginUi);
    o["loginCheckJs"] = fromQString(loginCheckJs);
    o["coverDecodeJs"] = fromQString(coverDecodeJs);
    o["sortUrl"] = fromQString(sortUrl);
    o["singleUrl"] = singleUrl;
    o["articleStyle"] = articleStyle;
    o["ruleArticles"] = fromQString(ruleArticles);
    o["ruleNextPage"] = fromQString(ruleNextPage);
    o["ruleTitle"] = fromQString(ruleTitle);
    o["rulePubDate"] = fromQString(rulePubDate);
    o["ruleDescription"] = fromQString(ruleDescription);
    o["ruleImage"] = fromQString(ruleImage);
    o["ruleLink"] = fromQString(ruleLink);
    o["ruleContent"] = fromQString(ruleContent);
    o["contentWhitelist"] = fromQString(contentWhitelist);
    o["contentBlacklist"] = fromQString(contentBlacklist);
    o["style"] = fromQString(style);
    o["enableJs"] = enableJs;
    o["loadWithBaseUrl"] = loadWithBaseUrl;
    o["injectJs"] = fromQString(injectJs);
    o["lastUpdateTime"] = lastUpdateTime;
    o["customOrder"] = customOrder;
    return o;
}

ojson RssStar::toJson() const
{
    ojson o = ojson::object();
    o["origin"] = fromQString(origin);
    o["sort"] = fromQString(sort);
    o["title"] = fromQString(title);
    o["starTime"] = starTime;
    o["link"] = fromQString(link);
    o["pubDate"] = fromQString(pubDate);
    o["description"] = fromQString(description);
    o["content"] = fromQString(content);
    o["image"] = fromQString(image);
    o["variable"] = fromQString(variable);
    return o;
}
ojson RssSub::toJson() const
{
    ojson o = ojson::object();
    o["id"] = id;
    o["name"] = fromQString(name);
    o["url"] = fromQString(url);
    o["type"] = type;
    o["customOrder"] = customOrder;
    o["autoUpdate"] = autoUpdate;
    o["update"] = update;
    return o;
}
ojson RssReadRecord::toJson() const
{
    ojson o = ojson::object();
    o["record"] = fromQString(record);
    o["read"] = read;
    return o;
}
ojson DictRule::toJson() const
{
    ojson o = ojson::object();
    o["name"] = fromQString(name);
    o["urlRule"] = fromQString(urlRule);
    o["showRule"] = fromQString(showRule);
    o["enabled"] = enabled;
    o["sortNumber"] = sortNumber;
    return o;
}
