#pragma once

#include "models/JsonRead.h"

#include <QString>

// An RSS subscription rule set. Its JSON form is the RSS source file format
// ("DingYueGuiZe(…).json"); the flag-like fields are integers everywhere.
struct RssSource {
    QString sourceUrl, sourceName, sourceIcon, sourceGroup, sourceComment;
    qint64 enabled = 0;
    QString variableComment, jsLib;
    qint64 enabledCookieJar = 0;
    QString concurrentRate, header, loginUrl, loginUi, loginCheckJs, coverDecodeJs, sortUrl;
    qint64 singleUrl = 0, articleStyle = 0;
    QString ruleArticles, ruleNextPage, ruleTitle, rulePubDate, ruleDescription, ruleImage, ruleLink, ruleContent;
    QString contentWhitelist, contentBlacklist, style;
    qint64 enableJs = 1, loadWithBaseUrl = 1;
    QString injectJs;
    qint64 lastUpdateTime = 0, customOrder = 0;

    // lastUpdateTime defaults to the time of reading. Throws jsonread::TypeError for a
    // non-object or a text key holding another type; integer keys never fail.
    static RssSource fromJson(const ojson &v);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

// Records of tables that are created but never read or written.
struct RssStar {
    QString origin, sort, title;
    qint64 starTime = 0;
    QString link, pubDate, description, content, image, variable;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

struct RssSub {
    qint64 id = 0;
    QString name, url;
    qint64 type = 0, customOrder = 0, autoUpdate = 0, update = 0;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

struct RssReadRecord {
    QString record;
    qint64 read = 0;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

struct DictRule {
    QString name, urlRule, showRule;
    qint64 enabled = 0, sortNumber = 0;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};
