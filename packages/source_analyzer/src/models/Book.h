#pragma once

#include "core/models/JsonRead.h"
#include "core/models/RecordFields.h"
#include "models/BookSource.h"
#include "models/RuleData.h"
#include "models/RunTime.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>
#include <type_traits>

class Chapter;

// One book: a shelf or history entry, or a search or discovery result.
class Book : public RuleDataInterface
{
public:
    QString bookUrl;
    QString tocUrl;
    QString origin;
    QString originName;
    QString name;
    QString author;
    QString kind;
    QString customTag;
    QString coverUrl;
    QString customCoverUrl;
    QString intro;
    QString customIntro;
    QString charset;
    qint64 type = 0;
    qint64 group = 0;
    QString latestChapterTitle;
    qint64 latestChapterTime = 0;
    qint64 lastCheckTime = 0;
    qint64 lastCheckCount = 0;
    qint64 totalChapterNum = 0;
    QString durChapterTitle;
    qint64 durChapterIndex = 0;
    qint64 durChapterPos = 0;
    qint64 durChapterTime = 0;
    QString wordCount;
    qint64 canUpdate = 1;
    qint64 order = 0;
    qint64 originOrder = 0;
    QString variable;
    QString readConfig;

    // Read from JSON, never written or stored.
    qint64 respondTime = -1;
    qint64 sourceWeight = 0;

    // Run-time parts.
    std::shared_ptr<BookSource> source;
    std::optional<QString> fileText;
    std::shared_ptr<PendingLoad> chapterLoad;
    // Why the last chapter-list load failed, in the user's words; none after one that did not.
    std::optional<QString> loadError;
    ObservableFlag updating;
    QList<std::shared_ptr<Chapter>> chapters;
    QVariantList bookmarks;
    std::optional<QString> pureName;
    // The replace rules that apply to the book (records of the content pipeline), none until computed.
    std::optional<QVariantList> enabledRules;
    // Book URLs this reading passed through by change of source; books of one reading share it.
    std::shared_ptr<QSet<QString>> changedUrls;

    static Book empty() { return {}; }
    static Book fromJson(const ojson &v); // never throws
    Book copyWith() const;
    ojson toJson() const;
    ojson toShareJson() const;
    ojson toShortJson() const;
    QString toShortString() const { return jsonread::dumpCompact(toShortJson()); }
    QString toString() const { return jsonread::dumpCompact(toJson()); }

    // bookUrl made absolute against origin.
    QString fullUrl() const;
    // customIntro, else the JSON text of the held source, else empty.
    QString custom_intro() const;
    bool isRenamed() const;
    QString ilk() const;
    QString tag() const { return customTag.isEmpty() ? ilk() : customTag; }
    void renewStatusFrom(const Book &other);

    static QList<qint64> supportedTypes() { return { 0, 2 }; }

private:
    ojson config() const;
};
// Growing containers of books move them instead of copying.
static_assert(std::is_nothrow_move_constructible_v<Book>);

// One table-of-contents entry.
class Chapter : public RuleDataInterface
{
public:
    QString url;
    QString title;
    qint64 isVolume = 0;
    QString baseUrl;
    QString bookUrl;
    qint64 index = 0;
    qint64 isVip = 0;
    qint64 isPay = 0;
    qint64 isRead = 0;
    qint64 isGain = 0;
    QString resourceUrl;
    QString tag;
    qint64 start = 0;
    qint64 end = 0;
    QString startFragmentId;
    QString endFragmentId;
    QString variable;

    // Run-time parts.
    QString bookName;
    std::optional<QString> content;
    std::optional<QString> pureTitle;
    std::optional<QString> pureContent;
    std::shared_ptr<PendingLoad> contentLoad;
    ObservableFlag loading;
    qint64 totalLength = 0;
    qint64 level = 0;
    QList<std::shared_ptr<Chapter>> children;

    static Chapter empty() { return {}; }
    Chapter copyWith(qint64 index, const QString &title, const QString &url) const;
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }

    // url made absolute against bookUrl.
    QString fullUrl() const;
    QString showTitle() const { return pureTitle && !pureTitle->isEmpty() ? *pureTitle : title; }
    QString showContent() const;

    static QList<std::shared_ptr<Chapter>> fold(const QList<std::shared_ptr<Chapter>> &list);
    static QList<std::shared_ptr<Chapter>> expand(const QList<std::shared_ptr<Chapter>> &list);
};

// Book keys: `share` marks the share form, `brief` the short form. The response time and the
// source weight come with search results only: read, never written, stored or copied.
template <> struct rec::Fields<Book> {
    using R = Book;
    static constexpr unsigned both = share | brief;
    static constexpr auto list = List { field("bookUrl", &R::bookUrl, both), field("tocUrl", &R::tocUrl, both),
        field("origin", &R::origin, share), field("originName", &R::originName, share), field("name", &R::name, both),
        field("author", &R::author, both), field("kind", &R::kind, both), field("customTag", &R::customTag, share),
        field("coverUrl", &R::coverUrl, share), field("customCoverUrl", &R::customCoverUrl),
        field("intro", &R::intro, share), field("customIntro", &R::customIntro), field("charset", &R::charset, share),
        field("type", &R::type, both), field("group", &R::group), field("latestChapterTitle", &R::latestChapterTitle),
        field("latestChapterTime", &R::latestChapterTime), field("lastCheckTime", &R::lastCheckTime),
        field("lastCheckCount", &R::lastCheckCount), field("totalChapterNum", &R::totalChapterNum),
        field("durChapterTitle", &R::durChapterTitle), field("durChapterIndex", &R::durChapterIndex),
        field("durChapterPos", &R::durChapterPos), field("durChapterTime", &R::durChapterTime),
        field("wordCount", &R::wordCount), field("canUpdate", &R::canUpdate), field("order", &R::order),
        field("originOrder", &R::originOrder), field("variable", &R::variable), field("readConfig", &R::readConfig),
        field("respondTime", &R::respondTime, noWrite | noColumn | noCopy),
        field("sourceWeight", &R::sourceWeight, noWrite | noColumn | noCopy) };
};

template <> struct rec::Fields<Chapter> {
    using R = Chapter;
    static constexpr auto list = List { field("url", &R::url), field("title", &R::title),
        field("isVolume", &R::isVolume), field("baseUrl", &R::baseUrl), field("bookUrl", &R::bookUrl),
        field("index", &R::index), field("isVip", &R::isVip), field("isPay", &R::isPay), field("isRead", &R::isRead),
        field("isGain", &R::isGain), field("resourceUrl", &R::resourceUrl), field("tag", &R::tag),
        field("start", &R::start), field("end", &R::end), field("startFragmentId", &R::startFragmentId),
        field("endFragmentId", &R::endFragmentId), field("variable", &R::variable) };
};
