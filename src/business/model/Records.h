#pragma once

#include "Book.h"
#include "JsonRead.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// Plain row records of the app's tables (the rule engine's records live in source_models).

struct Interceptor {
    QString regex;
    qint64 enabled = 1;
};

struct CrashSource {
    QString url;
    QString reserved;
};

struct WebDavItem {
    qint64 id = -1;
    QString url, name, username;
    QString password; // plain in memory; protected at rest
    QString extra, reserved;
    qint64 enable = 1;
};

struct Cache {
    QString key, value;
    qint64 deadline = 0;
};

struct RoomMasterTable {
    qint64 id = 0;
    QString identityHash;
};

struct Server {
    qint64 id = 0;
    QString name, type, config;
    qint64 sortNumber = 0;
};

struct ReadRecord {
    QString deviceId, bookName;
    qint64 readTime = 0, lastRead = 0;
};

struct DictRule {
    QString name, urlRule, showRule;
    qint64 enabled = 0, sortNumber = 0;
};

struct KeyboardAssist {
    qint64 type = 0;
    QString key, value;
    qint64 serialNo = 0;
};

struct RssReadRecord {
    QString record;
    qint64 read = 0;
};

struct RssStar {
    QString origin, sort, title;
    qint64 starTime = 0;
    QString link, pubDate, description, content, image, variable;
};

struct RssSub {
    qint64 id = 0;
    QString name, url;
    qint64 type = 0, customOrder = 0, autoUpdate = 0, update = 0;
};

struct ChapterContent {
    QString url, bookUrl, title, content, pureTitle, pureContent;

    // The stored text of a chapter. The title is removed from the start of the text when the
    // text begins with it (literally, in any letter case); the chapter's own text changes too.
    static ChapterContent formChapter(Chapter &chapter);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

struct Bookmark {
    qint64 createAt = 0;
    QString bookUrl, bookName, bookAuthor;
    qint64 chapterIndex = 0, chapterPos = 0;
    QString chapterName, bookText, content;

    QString id() const
    {
        return bookUrl + QLatin1Char('-') + QString::number(chapterIndex) + QLatin1Char('-')
            + QString::number(chapterPos);
    }
};

struct BookGroup {
    qint64 groupId = -1; // below 1: not stored
    QString groupName, cover;
    qint64 order = 0;
    bool enableRefresh = true;
    bool show = true;
    qint64 bookSort = -1;

    // Run-time parts.
    std::vector<Book> books;
    bool editing = false;

    static BookGroup empty() { return {}; }
    // The stored fields but the id and the name; no books, not editing.
    BookGroup copyWith(qint64 groupId, const QString &groupName) const;
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

struct SearchBook {
    QString bookUrl, origin, originName, keyword;
    qint64 type = 0;
    QString name, author, kind, coverUrl, intro, wordCount, latestChapterTitle, tocUrl;
    qint64 time = 0;
    QString variable;
    qint64 originOrder = 0;
    QString chapterWordCountText;
    qint64 chapterWordCount = -1;
    qint64 respondTime = -1;
    QString reserved;
    qint64 sourceWeight = 0; // never stored

    // Never throws: a non-text value under a text key ends the reading (printed).
    static SearchBook fromJson(const ojson &v);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

// A search result from a book found by the rule engine: the book's own fields, nothing of the
// user's (custom cover and intro, group, shelf order, reading position).
SearchBook searchBookOf(const Book &book);

struct SearchKeyword {
    QString word;
    qint64 usage = 0, lastUseTime = 0;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

struct CacheBook {
    QString bookUrl, bookName, sourceName, author;
    qint64 totalChapterNum = 0, cachedChapterNum = 0, createAt = 0, updateAt = 0, completeAt = 0;

    double progress() const { return double(cachedChapterNum) / double(std::max<qint64>(totalChapterNum, 1)); }
};

enum class DownStatus { initialized, resumed, suspended, cancelled, failure, finished, deleted };

struct DownTask {
    QString id; // a random UUID when not given
    QString url, folder, fileName, bookUrl;
    qint64 totalUnitCount = 0, completedUnitCount = 0;
    DownStatus status = DownStatus::initialized;
    std::optional<QByteArray> resumeData;
    qint64 createAt = 0, updateAt = 0, completeAt = 0;

    static DownTask create();
    double progress() const { return double(completedUnitCount) / double(std::max<qint64>(totalUnitCount, 1)); }
};

struct SpeechRecord {
    QString bookUrl, bookName;
    qint64 chapterIdx = 0;
    double progress = 0;
    qint64 firstRead = 0, lastRead = 0, duration = 0;
};

struct DialogRecord {
    QString id;
    qint64 firstDisplayTime = 0, lastDisplayTime = 0, totalDisplayTime = 0, maxDisplayDuration = 0, displayTimes = 0;
};

struct Site {
    QString id, name, url, icon;
    bool top = false;
    QString reserved;
    QDateTime createAt = QDateTime::currentDateTime();
    QDateTime updateAt = createAt;

    // id from the stored form of the URL (MD5), for favourites and engines.
    static Site unique(const QString &name, const QString &url, const QString &icon = {});
    // A random id, for history rows.
    static Site repeatable(const QString &name, const QString &url);
};

// The stored form of a site or download URL: as given, with one trailing "/" removed.
QString persistUrl(const QString &url);

struct RssSource {
    QString sourceUrl, sourceName, sourceIcon, sourceGroup, sourceComment;
    qint64 enabled = 1;
    QString variableComment, jsLib;
    qint64 enabledCookieJar = 0;
    QString concurrentRate, header, loginUrl, loginUi, loginCheckJs, coverDecodeJs, sortUrl;
    qint64 singleUrl = 0, articleStyle = 0;
    QString ruleArticles, ruleNextPage, ruleTitle, rulePubDate, ruleDescription, ruleImage, ruleLink, ruleContent;
    QString contentWhitelist, contentBlacklist, style;
    qint64 enableJs = 0, loadWithBaseUrl = 0;
    QString injectJs;
    qint64 lastUpdateTime = 0, customOrder = 0;
};

struct ReplaceRule {
    qint64 id = -1;
    QString name, group, pattern, replacement, scope;
    bool scopeTitle = false, scopeContent = true;
    QString excludeScope;
    bool isEnabled = true, isRegex = true;
    qint64 timeoutMillisecond = 3000, sortOrder = 0;
};

struct TxtTocRule {
    qint64 id = -1;
    QString name, rule, example;
    qint64 serialNumber = 0, enable = 1;
};

enum class TtsApi { system, http, baidu, xunfei, azure, google, amazon, onnx };

struct TtsVoice {
    QString id, name;
    TtsApi api = TtsApi::system;
    QString url;
    qint64 customOrder = 0;
    QString contentType, concurrentRate, loginUrl, loginUi, header, jsLib;
    qint64 enabledCookieJar = 0;
    QString loginCheckJs;
    qint64 lastUpdateTime = 0;
    QString quality, identifier, displayName, localName, shortName, gender, locale, sampleRateHertz, voiceType, status;
};

struct TtsProvider {
    TtsApi api = TtsApi::system;
    QString appId;
    QString appKey; // plain in memory; protected at rest
    QString appSecret; // plain in memory; protected at rest
    QString region, reserved;
};

struct RoleRule {
    QString id;
    bool activate = true;
    QString group;
    bool isAbstract = false, matchAfter = false, matchBefore = false;
    QString message, name, regex, speakerId, speakerName, customSpeakerId, customSpeakerName, scope, reversed;
};
