/*
 * Drives the reader's bookmark list and full-text search list. Both classes hold the loaded items,
 * derive a shown list from them (reversed when the order is toggled, and for bookmarks filtered),
 * and push it into a row model through changed(). Loading is asynchronous: each coroutine notes
 * what it was started for and drops its result if the object is gone or the book or search has
 * moved on. Picking a row hands the position to the reader object.
 */
#include "ui/read3rd/panels/ReaderListLogics.h"

#include "ui/read3rd/Read3rdBookmark.h"
#include "ui/read3rd/Read3rdSearch.h"
#include "ui/read3rd/ReaderTimers.h"

#include "business/dbm/BookmarkDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "common/Async.h"
#include "event/AppEvents.h"

#include <QPointer>

#include <algorithm>

Bookmark3rdLogic::Bookmark3rdLogic(Read3rdBookmark &reader, QObject *parent)
    : QObject(parent)
    , m_reader(reader)
    , m_subscription(Event::bus().on<BookmarkEvent>([this](const BookmarkEvent &) { Async::detach(reload()); }))
{
    m_changes.reset();
}

Bookmark3rdLogic::~Bookmark3rdLogic() = default;

// The book must not be null, since reload() reads its URL. The old marks are cleared and published
// first, so they don't stay visible under the new book while its own are loading.
void Bookmark3rdLogic::setBook(std::shared_ptr<Book> book)
{
    m_book = std::move(book);
    m_filter.clear();
    m_all.clear();
    changed();
    Async::detach(reload());
}

// Also runs on each BookmarkEvent. The local shared pointer keeps the book alive across the wait
// and serves to notice a switch to another book; an empty URL skips the query and leaves the list
// empty.
QCoro::Task<void> Bookmark3rdLogic::reload()
{
    QPointer<Bookmark3rdLogic> self(this);
    const std::shared_ptr<Book> book = m_book;
    std::vector<Bookmark> marks;
    if (!book->bookUrl.isEmpty())
        marks = co_await Dbm::bookmark()->gets(book->bookUrl);
    // self must be tested first, because reading m_book after the object's destruction would be
    // invalid.
    if (!self || book != m_book)
        co_return;
    m_all = std::move(marks);
    changed();
}

// The filter is a case-sensitive substring of the chapter name, not of the marked text. With A, B,
// C loaded and only A and C matching, the result is A, C, or C, A when m_positive is false.
std::vector<Bookmark> Bookmark3rdLogic::bookmarks() const
{
    std::vector<Bookmark> shown;
    for (const Bookmark &mark : m_all)
        if (m_filter.isEmpty() || mark.chapterName.contains(m_filter, Qt::CaseSensitive))
            shown.push_back(mark);
    if (!m_positive)
        std::reverse(shown.begin(), shown.end());
    return shown;
}

void Bookmark3rdLogic::changed()
{
    std::vector<BookmarkRow> rows;
    for (const Bookmark &mark : bookmarks())
        rows.push_back({ mark.id(), mark.chapterName, mark.ago(), mark.content });
    m_rows.setRows(std::move(rows));
    m_changes.update();
}

void Bookmark3rdLogic::setFilterText(const QString &text)
{
    if (text == m_filter)
        return;
    m_filter = text;
    changed();
}

void Bookmark3rdLogic::toggleOrder()
{
    m_positive = !m_positive;
    changed();
}

// Searches the unfiltered marks and returns a copy, so callers may change m_all afterwards and
// still use the result.
std::optional<Bookmark> Bookmark3rdLogic::find(const QString &id) const
{
    for (const Bookmark &mark : m_all)
        if (mark.id() == id)
            return mark;
    return std::nullopt;
}

void Bookmark3rdLogic::toBookmark(const QString &id)
{
    const auto mark = find(id);
    if (!mark)
        return;
    m_filter.clear();
    changed();
    m_reader.toBookmark(int(mark->chapterIndex), int(mark->chapterPos));
}

void Bookmark3rdLogic::remove(const QString &id)
{
    const auto mark = find(id);
    if (!mark)
        return;
    std::erase_if(m_all, [&](const Bookmark &b) { return b.id() == id; });
    changed();
    // The row is already gone from the list before the database call ends. The lambda captures
    // nothing and takes the mark by value, so the coroutine owns its data and can outlive this
    // object.
    Async::detach([](Bookmark gone) -> QCoro::Task<void> { co_await Dbm::bookmark()->remove(std::move(gone)); }(*mark));
}

namespace {

// Accepts text or UTF-8 bytes; a missing column or a value of another type gives none.
std::optional<QString> optText(const db::SqlRow &row, const QString &name)
{
    const db::SqlValue *v = row.find(name);
    if (!v)
        return std::nullopt;
    if (const auto *text = std::get_if<QString>(v))
        return *text;
    if (const auto *bytes = std::get_if<QByteArray>(v))
        return QString::fromUtf8(*bytes);
    return std::nullopt;
}

std::optional<qint64> optInt(const db::SqlRow &row, const QString &name)
{
    const db::SqlValue *v = row.find(name);
    if (const auto *i = v ? std::get_if<qint64>(v) : nullptr)
        return *i;
    return std::nullopt;
}

} // namespace

FtsLogic::FtsLogic(Read3rdSearch &reader, QObject *parent)
    : QObject(parent)
    , m_reader(reader)
{
    m_changes.reset();
}

FtsLogic::~FtsLogic() = default;

void FtsLogic::setBook(std::shared_ptr<Book> book)
{
    m_book = std::move(book);
    m_keyword.clear();
    m_results.clear();
    // Makes a search still waiting on the database see a different number and discard its hits,
    // which belong to the previous book.
    ++m_generation;
    if (m_timer)
        m_timer->stop();
    m_reader.setFtsKeyword(QString());
    changed();
}

void FtsLogic::setKeyword(const QString &keyword)
{
    if (keyword == m_keyword)
        return;
    m_keyword = keyword;
    changed();
    if (!m_timer)
        m_timer = ReaderTimers::make([this] { Async::detach(search()); });
    // The query waits for the timer; until it finishes, the earlier hits stay in the list.
    m_timer->start(kDebounceMs, false);
}

QCoro::Task<void> FtsLogic::search()
{
    if (m_timer)
        m_timer->stop();
    QPointer<FtsLogic> self(this);
    // If search 4 is still waiting when search 5 starts, 4 resumes, finds m_generation at 5 and
    // returns, so a slow old answer can't overwrite a newer one.
    const int generation = ++m_generation;
    const QString keyword = m_keyword;
    const QString bookUrl = m_book->bookUrl;
    m_reader.setFtsKeyword(keyword);
    std::vector<db::SqlRow> rows;
    // An empty keyword skips the query, and the empty rows then clear the results.
    if (!keyword.isEmpty())
        rows = co_await Dbm::_getContentDbm().content()->search(bookUrl, keyword);
    if (!self || generation != m_generation)
        co_return;
    std::vector<FtsHit> hits;
    hits.reserve(rows.size());
    for (const db::SqlRow &row : rows)
        hits.push_back(
            FtsHit { optText(row, QStringLiteral("url")).value_or(QString()), optText(row, QStringLiteral("book_url")),
                optText(row, QStringLiteral("title")).value_or(QString()), optText(row, QStringLiteral("pure_title")),
                optText(row, QStringLiteral("content")), optText(row, QStringLiteral("pure_content")),
                optInt(row, QStringLiteral("pos")), optInt(row, QStringLiteral("pure_pos")) });
    m_results = std::move(hits);
    changed();
}

std::vector<FtsHit> FtsLogic::ftsResults() const
{
    std::vector<FtsHit> shown = m_results;
    if (!m_positive)
        std::reverse(shown.begin(), shown.end());
    return shown;
}

void FtsLogic::changed()
{
    std::vector<HitRow> rows;
    for (const FtsHit &hit : ftsResults())
        rows.push_back({ hit.shownTitle(), hit.shownContent() });
    m_rows.setRows(std::move(rows));
    m_changes.update();
}

void FtsLogic::toggleOrder()
{
    m_positive = !m_positive;
    changed();
}

// The row counts in the shown order, the same one changed() gives the model. With three hits
// reversed, row 0 is m_results[2].
void FtsLogic::toFts(int row)
{
    const std::vector<FtsHit> shown = ftsResults();
    if (row < 0 || row >= int(shown.size()))
        return;
    const FtsHit &hit = shown[std::size_t(row)];
    m_reader.toFts(FtsResult { hit.url, hit.pos, hit.purePos });
}
