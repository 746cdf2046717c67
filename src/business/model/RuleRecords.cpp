#include "business/model/RuleRecords.h"

#include "business/model/RecordJson.h"

#include "common/Tr.h"

#include <QDebug>

using jsonread::fromQString;

ReplaceRule ReplaceRule::fromJson(const ojson &v)
{
    using namespace jsonread;
    ReplaceRule r;
    try {
        recordjson::requireObject(v);
        r.id = integer(v, "id", r.id);
        r.name = text(v, "name", r.name);
        r.group = text(v, "group", r.group);
        r.pattern = text(v, "pattern", r.pattern);
        r.replacement = text(v, "replacement", r.replacement);
        r.scope = text(v, "scope", r.scope);
        r.scopeTitle = boolean(v, "scopeTitle", r.scopeTitle);
        r.scopeContent = boolean(v, "scopeContent", r.scopeContent);
        r.excludeScope = text(v, "excludeScope", r.excludeScope);
        r.isEnabled = boolean(v, "isEnabled", r.isEnabled);
        r.isRegex = boolean(v, "isRegex", r.isRegex);
        r.timeoutMillisecond = integer(v, "timeoutMillisecond", r.timeoutMillisecond);
        r.sortOrder = integer(v, "sortOrder", r.sortOrder);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("ReplaceRule.fromJson: ") + QString::fromUtf8(e.what());
    }
    return r;
}

ojson ReplaceRule::toJson() const
{
    ojson o = ojson::object();
    o["id"] = id;
    o["name"] = fromQString(name);
    o["group"] = fromQString(group);
    o["pattern"] = fromQString(pattern);
    o["replacement"] = fromQString(replacement);
    o["scope"] = fromQString(scope);
    o["scopeTitle"] = scopeTitle;
    o["scopeContent"] = scopeContent;
    o["excludeScope"] = fromQString(excludeScope);
    o["isEnabled"] = isEnabled;
    o["isRegex"] = isRegex;
    o["timeoutMillisecond"] = timeoutMillisecond;
    o["sortOrder"] = sortOrder;
    return o;
}

bool ReplaceRule::scoped(const QStringList &keys) const
{
    if (!isEnabled)
        return false;
    auto anyContains = [&](const QString &filter) {
        for (const QString &k : keys)
            if (!k.isEmpty() && k.contains(filter))
                return true;
        return false;
    };
    if (!excludeScope.isEmpty() && anyContains(excludeScope))
        return false;
    const bool someKey = std::any_of(keys.begin(), keys.end(), [](const QString &k) { return !k.isEmpty(); });
    if (!scope.isEmpty() && someKey)
        return anyContains(scope);
    return true;
}

ReplaceRule ReplaceRule::fromSelection(const QString &text, const std::shared_ptr<Book> &book)
{
    ReplaceRule r;
    r.name = text.left(10);
    r.group = Tr::text(QStringLiteral("mine_replaceRule_form_selectedText"));
    r.pattern = text;
    r.isRegex = false;
    r.scope = book ? book->name : QString();
    r.selectedText = text;
    r.selectedBook = book;
    return r;
}

ReplaceRule ReplaceRule::copyWith(qint64 newId) const
{
    ReplaceRule r;
    r.id = newId;
    r.name = name;
    r.group = group;
    r.pattern = pattern;
    r.replacement = replacement;
    r.scopeTitle = scopeTitle;
    r.scopeContent = scopeContent;
    r.isEnabled = isEnabled;
    r.isRegex = isRegex;
    r.timeoutMillisecond = timeoutMillisecond;
    r.sortOrder = sortOrder;
    return r;
}

TxtTocRule TxtTocRule::fromJson(const ojson &v)
{
    using namespace jsonread;
    recordjson::requireObject(v);
    TxtTocRule r;
    r.id = integer(v, "id", r.id);
    r.name = text(v, "name", r.name);
    r.rule = text(v, "rule", r.rule);
    r.example = text(v, "example", r.example);
    r.serialNumber = integer(v, "serialNumber", r.serialNumber);
    r.enable = integer(v, "enable", r.enable);
    return r;
}

ojson TxtTocRule::toJson() const
{
    ojson o = ojson::object();
    o["id"] = id;
    o["name"] = fromQString(name);
    o["rule"] = fromQString(rule);
    o["example"] = fromQString(example);
    o["serialNumber"] = serialNumber;
    o["enable"] = enable;
    return o;
}
