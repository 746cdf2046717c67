/*
 * Plain value records for RSS data, each paired with a rec::Fields list that ties names to
 * members. The toJson bodies in the .cpp hand the record to rec::toJson, which works from that
 * list, and toString dumps the result as compact JSON. RssSource is the only record here that can
 * also be read from JSON. The lists take member pointers, so they follow the structs, and they
 * must be declared before code that uses them, which is why toJson is only declared here.
 */
#pragma once

#include "core/models/JsonRead.h"
#include "core/models/RecordFields.h"

#include <QString>

// An RSS subscription rule set. Its JSON form is the RSS source file format
// ("DingYueGuiZe(…).json"); the flag-like fields are integers everywhere.
struct RssSource {
    QString sourceUrl, sourceName, sourceIcon, sourceGroup, sourceComment;
    // Starts at 0, unlike enableJs and loadWithBaseUrl below, so a rule set without this key is
    // not enabled.
    qint64 enabled = 0;
    QString variableComment, jsLib;
    qint64 enabledCookieJar = 0;
    QString concurrentRate, header, loginUrl, loginUi, loginCheckJs, coverDecodeJs, sortUrl;
    qint64 singleUrl = 0, articleStyle = 0;
    QString ruleArticles, ruleNextPage, ruleTitle, rulePubDate, ruleDescription, ruleImage, ruleLink, ruleContent;
    QString contentWhitelist, contentBlacklist, style;
    qint64 enableJs = 1, loadWithBaseUrl = 1;
    QString injectJs;
    // The 0 holds for a default-built source only; fromJson puts the current time in milliseconds
    // since the epoch here before it reads the keys.
    qint64 lastUpdateTime = 0, customOrder = 0;

    // lastUpdateTime defaults to the time of reading. Throws jsonread::TypeError for a
    // non-object or a text key holding another type; integer keys never fail.
    static RssSource fromJson(const ojson &v);
    ojson toJson() const;
    // Built on toJson, so the text has the same fields as the file form.
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

// Records of tables that are created but never read or written.
struct RssStar {
    QString origin, sort, title;
    qint64 starTime = 0;
    QString link, pubDate, description, content, image, variable;

    // One-way: this record has no fromJson to match.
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

// read is an integer like the flags of RssSource, so it reaches JSON as a number rather than as
// true or false.
struct RssReadRecord {
    QString record;
    qint64 read = 0;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

// enabled starts at 0, so a new rule is off until it is set.
struct DictRule {
    QString name, urlRule, showRule;
    qint64 enabled = 0, sortNumber = 0;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

template <> struct rec::Fields<RssSource> {
    using R = RssSource;
    // The strings are the JSON keys, so changing one breaks files already written, while a member
    // can be renamed freely. A new member left out of this list is missing from the output and
    // keeps its default on reading.
    static constexpr auto list = List { field("sourceUrl", &R::sourceUrl), field("sourceName", &R::sourceName),
        field("sourceIcon", &R::sourceIcon), field("sourceGroup", &R::sourceGroup),
        field("sourceComment", &R::sourceComment), field("enabled", &R::enabled),
        field("variableComment", &R::variableComment), field("jsLib", &R::jsLib),
        field("enabledCookieJar", &R::enabledCookieJar), field("concurrentRate", &R::concurrentRate),
        field("header", &R::header), field("loginUrl", &R::loginUrl), field("loginUi", &R::loginUi),
        field("loginCheckJs", &R::loginCheckJs), field("coverDecodeJs", &R::coverDecodeJs),
        field("sortUrl", &R::sortUrl), field("singleUrl", &R::singleUrl), field("articleStyle", &R::articleStyle),
        field("ruleArticles", &R::ruleArticles), field("ruleNextPage", &R::ruleNextPage),
        field("ruleTitle", &R::ruleTitle), field("rulePubDate", &R::rulePubDate),
        field("ruleDescription", &R::ruleDescription), field("ruleImage", &R::ruleImage),
        field("ruleLink", &R::ruleLink), field("ruleContent", &R::ruleContent),
        field("contentWhitelist", &R::contentWhitelist), field("contentBlacklist", &R::contentBlacklist),
        field("style", &R::style), field("enableJs", &R::enableJs), field("loadWithBaseUrl", &R::loadWithBaseUrl),
        field("injectJs", &R::injectJs), field("lastUpdateTime", &R::lastUpdateTime),
        field("customOrder", &R::customOrder) };
};

template <> struct rec::Fields<RssStar> {
    using R = RssStar;
    // All ten members are listed, so toJson writes the whole record.
    static constexpr auto list = List { field("origin", &R::origin), field("sort", &R::sort), field("title", &R::title),
        field("starTime", &R::starTime), field("link", &R::link), field("pubDate", &R::pubDate),
        field("description", &R::description), field("content", &R::content), field("image", &R::image),
        field("variable", &R::variable) };
};

template <> struct rec::Fields<RssSub> {
    using R = RssSub;
    static constexpr auto list
        = List { field("id", &R::id), field("name", &R::name), field("url", &R::url), field("type", &R::type),
              field("customOrder", &R::customOrder), field("autoUpdate", &R::autoUpdate), field("update", &R::update) };
};

template <> struct rec::Fields<RssReadRecord> {
    using R = RssReadRecord;
    static constexpr auto list = List { field("record", &R::record), field("read", &R::read) };
};

template <> struct rec::Fields<DictRule> {
    using R = DictRule;
    static constexpr auto list = List { field("name", &R::name), field("urlRule", &R::urlRule),
        field("showRule", &R::showRule), field("enabled", &R::enabled), field("sortNumber", &R::sortNumber) };
};
