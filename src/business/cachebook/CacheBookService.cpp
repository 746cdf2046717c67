/*
 * Fetches chapter texts through one shared queue and keeps a progress record per book.
 * resumeBook() picks the chapters, counts those already there and queues the jobs; the queue's
 * next event leads to next(), which counts the ended chapter, stores the record and ends the run.
 * m_queued and m_queuedPerBook tie the two together and must change together: they grow when a job
 * is queued and shrink in next() or stopBook(). Records load asynchronously in setup(), so
 * getOrAddCacheBook() waits for m_ready before its lookup. After a co_await, a QPointer is checked
 * before members are touched, since the service may be gone.
 */
#include "business/cachebook/CacheBookService.h"

#include "business/book/BookLoaders.h"
#include "business/book/BookOnRead.h"
#include "business/book/BookUtils.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TaskDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Async.h"
#include "common/ServiceSignals.h"
#include "common/Tr.h"
#include "context/AppContext.h"
#include "context/Clock.h"
#include "models/RunTime.h"

#include <QCoroTimer>
#include <QDate>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcCacheBook, "com.brevan.reader.cachebook")

namespace {

qint64 nowMs()
{
    return AppContext::current().clock().now().toMSecsSinceEpoch();
}

bool hasText(const Chapter &chapter)
{
    if (chapter.pureContent && !chapter.pureContent->isEmpty())
        return true;
    return chapter.content && !chapter.content->isEmpty();
}

QString deletedText(const CacheBook &record)
{
    return QLatin1Char('<') + record.bookName + QLatin1Char('>') + Tr::text(QStringLiteral("book_deleted"));
}

// One chapter's task: its cleaned text (stored on the way), then the pause.
QCoro::Task<bool> cacheChapter(std::shared_ptr<Book> book, std::shared_ptr<Chapter> chapter)
{
    const std::chrono::milliseconds pause = CacheBookService::chapterPause;
    co_await BookOnRead::api_getChapterContent(book, chapter);
    // The pause is part of the task, so it uses up the task's time: with the defaults of 30 s and
    // 5 s, about 25 s are left for the text.
    if (pause.count() > 0)
        co_await QCoro::sleepFor(pause);
    co_return hasText(*chapter);
}

QCoro::Task<std::optional<Book>> storedBook(QString bookUrl)
{
    if (bookUrl.isEmpty())
        co_return std::nullopt;
    co_return co_await Dbm::book()->get(bookUrl);
}

} // namespace

CacheBookService &CacheBookService::shared()
{
    return AppContext::current().get<CacheBookService>(
        [] { return std::unique_ptr<CacheBookService>(new CacheBookService); });
}

CacheBookService::CacheBookService()
    : m_queue(taskTimeout.get())
    , m_ready(std::make_shared<PendingLoad>())
{
    // setup() starts running at once and copies m_ready, which therefore has to exist already; the
    // initializer list sees to that.
    Async::detach(setup());
}

CacheBookService::~CacheBookService()
{
    if (m_prefListener >= 0 && Prefs::isSetUp())
        Prefs::instance().box.removeListener(m_prefListener);
}

QCoro::Task<void> CacheBookService::setup()
{
    QPointer<CacheBookService> self(this);
    m_prefListener = Prefs::instance().box.listenKey(PrefsNetwork::Key::concurrency,
        [this](const ordered_json &) { m_queue.setConcurrency(PrefsNetwork::concurrency()); });
    m_nextSub = m_queue.on(QueueEventAction::next, [this](const QVariant &key) { next(key); });
    m_queue.setConcurrency(PrefsNetwork::concurrency());
    // A copy of the pointer, so that waiters are released even when the service is destroyed
    // during reload().
    std::shared_ptr<PendingLoad> ready = m_ready;
    try {
        co_await reload();
    } catch (...) {
        // Without its records the service still works; the list starts empty.
        ready->finish();
        throw;
    }
    ready->finish();
}

bool CacheBookService::isReady() const
{
    return m_ready->isDone();
}

QCoro::Task<void> CacheBookService::waitReady()
{
    std::shared_ptr<PendingLoad> ready = m_ready;
    if (!ready->isDone())
        co_await *ready;
}

QCoro::Task<void> CacheBookService::reload()
{
    QPointer<CacheBookService> self(this);
    auto rows = co_await Dbm::cacheBook()->gets();
    if (!self)
        co_return;
    // Cleared after the rows have arrived, so a failed read leaves the current list as it was.
    m_records.clear();
    m_byBook.clear();
    for (auto &row : rows) {
        auto record = std::make_shared<CacheBook>(std::move(row));
        if (!record->run)
            record->startRun();
        refreshProgress(*record);
        m_byBook.insert(record->bookUrl, record);
        m_records.push_back(std::move(record));
    }
    update();
}

void CacheBookService::update()
{
    Q_EMIT updated(m_counter++);
}

void CacheBookService::refreshProgress(CacheBook &record)
{
    if (!record.run)
        record.startRun();
    record.run->setProgress(record.countProgress());
    record.run->setProgressText(
        QString::number(record.cachedChapterNum) + QLatin1Char('/') + QString::number(record.totalChapterNum));
}

// Takes a copy, so the row written is the state at the time of the call. A failed write is logged
// and swallowed, so it stops neither a run nor its counting.
QCoro::Task<void> CacheBookService::store(CacheBook record)
{
    try {
        co_await Dbm::cacheBook()->update(std::move(record));
    } catch (const std::exception &e) {
        qCWarning(lcCacheBook).noquote() << "--> cannot store the cache record:" << e.what();
    }
}

QCoro::Task<CacheBookPtr> CacheBookService::getOrAddCacheBook(QString bookUrl)
{
    QPointer<CacheBookService> self(this);
    // Before the stored records are loaded, m_byBook would miss them and a second record would be
    // made for the same book.
    co_await waitReady();
    if (!self)
        co_return std::make_shared<CacheBook>(CacheBook::empty());
    CacheBookPtr record = m_byBook.value(bookUrl);
    if (!record) {
        const std::optional<Book> row = co_await storedBook(bookUrl);
        if (!self || !row)
            co_return std::make_shared<CacheBook>(CacheBook::empty());
        // Another caller may have added it meanwhile.
        record = m_byBook.value(bookUrl);
        if (!record) {
            record = std::make_shared<CacheBook>(toCacheBook(std::make_shared<Book>(*row)));
            record->createAt = record->updateAt = nowMs();
            // Listed before the co_await on add(), so a caller arriving during the write finds
            // this record and does not add another.
            m_records.push_back(record);
            m_byBook.insert(bookUrl, record);
            co_await Dbm::cacheBook()->add(*record);
            if (!self)
                co_return record;
        }
    }
    // A listed record may have no Book yet; it is looked up here, and the second test keeps one
    // that another caller set meanwhile.
    if (!record->book) {
        const std::optional<Book> row = co_await storedBook(record->bookUrl);
        if (row && !record->book)
            record->book = std::make_shared<Book>(*row);
    }
    if (record->run->progress() == 0)
        record->run->setProgress(record->countProgress());
    if (record->run->progressText().isEmpty())
        refreshProgress(*record);
    co_return record;
}

QCoro::Task<CacheBookPtr> CacheBookService::resume(QString bookUrl)
{
    CacheBookPtr record = co_await getOrAddCacheBook(bookUrl);
    co_await resumeBook(record, std::nullopt, true);
    co_return record;
}

QCoro::Task<void> CacheBookService::resumeBook(CacheBookPtr record, std::optional<ChapterRange> range, bool showToast)
{
    QPointer<CacheBookService> self(this);
    if (!record->book) {
        if (showToast)
            ServiceSignals::toast(deletedText(*record), 2000);
        throw BookError(Tr::text(QStringLiteral("book_deleted")));
    }
    std::shared_ptr<Book> book = record->book;
    record->run->setIsRunning(true);
    try {
        co_await BookOnRead::api_upgradeChapters(book);
        if (self && book->order < 1)
            co_await BookUtils::shift(book, true, false);
    } catch (...) {
        // This call has queued nothing yet, so it cannot rely on a task's end to clear the flag.
        record->run->setIsRunning(false);
        if (self)
            update();
        throw;
    }
    if (!self)
        co_return;

    // Counted and queued in one step, so that no chapter ends in between. A chapter that is
    // queued already is counted by its own task's end, never here.
    const ChapterList chapters = book->chapters;
    const qint64 total = chapters.size();
    // The bounds are cut to integers and both included: 2.7 to 5.9 takes indexes 2, 3, 4 and 5. An
    // end of 0 or less falls back to the chapters not cached yet.
    const bool ranged = range && range->end > 0;
    const qint64 first = ranged ? qint64(range->start) : 0;
    const qint64 last = ranged ? qint64(range->end) : 0;
    ChapterList wanted;
    qint64 cached = 0;
    for (qint64 i = 0; i < total; ++i) {
        const std::shared_ptr<Chapter> &chapter = chapters[i];
        const bool queued = m_queued.contains(chapter->url);
        // A range also takes chapters that are cached already. They are left out of cached,
        // because next() counts them when they end with a text. With 10 chapters, 0 to 3 cached
        // and a range of 2 to 5, wanted holds four and cached is 2; four successful ends bring the
        // record to 6.
        const bool chosen = ranged ? (first <= i && i <= last) : chapter->isGain < 1;
        if (chosen)
            wanted.append(chapter);
        else if (chapter->isGain > 0 && !queued)
            ++cached;
    }
    record->totalChapterNum = total;
    record->cachedChapterNum = cached;
    record->run->setProcessed(cached);
    refreshProgress(*record);
    record->run->setIsRunning(record->run->progress() < 1);

    for (const auto &chapter : std::as_const(wanted)) {
        if (m_queued.contains(chapter->url))
            continue;
        std::function<QCoro::Task<bool>()> job = [book, chapter]() { return cacheChapter(book, chapter); };
        // Entered before the job is added, since next() ignores a chapter it does not find in
        // m_queued. The book's count goes up by one with it.
        m_queued.insert(chapter->url, Queued { chapter, record->bookUrl });
        ++m_queuedPerBook[record->bookUrl];
        m_queue.add<bool>(std::move(job), chapter->url);
    }
    // A run with nothing to wait for has ended.
    if (m_queuedPerBook.value(record->bookUrl) == 0)
        record->run->setIsRunning(false);

    co_await store(*record);
    if (!self)
        co_return;
    m_queue.start();
    update();
    if (showToast) {
        QVariantMap params;
        params.insert(QStringLiteral("m"), record->bookName);
        ServiceSignals::toast(Tr::text(QStringLiteral("book_cacheStart"), params), 5000);
    }
}

// Settles one ended chapter, whose URL is the key: it leaves the bookkeeping maps, counts for its
// book, and the record is stored. A chapter that ended without a text still counts as processed.
// Say 8 of 10 are cached and 2 are queued, and one of these fails: the text reads 9/10, processed
// reaches 10 and the run ends.
void CacheBookService::next(const QVariant &key)
{
    try {
        if (key.typeId() != QMetaType::QString)
            return;
        const QString url = key.toString();
        // A newer task of the same chapter waits: it is the one that counts.
        if (m_queue.indexOf(url) >= 0)
            return;
        m_queue.remove(url);
        auto it = m_queued.find(url);
        // stopBook() has forgotten this chapter, so a task that was running at the pause changes
        // no count.
        if (it == m_queued.end())
            return;
        const Queued entry = it.value();
        m_queued.erase(it);
        // left is the number of this book's chapters still waiting or running. It ends a run over
        // a range: with 3 of 10 cached and 2 others queued, processed stops at 5, but left is 0.
        const int left = --m_queuedPerBook[entry.bookUrl];
        if (left <= 0)
            m_queuedPerBook.remove(entry.bookUrl);

        // Found by URL, so that after a reload() the count goes to the record listed now.
        CacheBookPtr record = m_byBook.value(entry.bookUrl);
        if (!record)
            return;
        if (!record->run)
            record->startRun();
        if (hasText(*entry.chapter)) {
            ++record->cachedChapterNum;
            record->updateAt = nowMs();
            // Stored now: a whole book's texts need not stay in memory.
            entry.chapter->content.reset();
            entry.chapter->pureContent.reset();
        }
        if (record->cachedChapterNum >= record->totalChapterNum)
            record->completeAt = nowMs();
        refreshProgress(*record);
        const qint64 processed = record->run->processed() + 1;
        record->run->setProcessed(processed);
        // The run ends when the book is done or when every chapter it queued has ended.
        if (record->run->isRunning() && (processed >= record->totalChapterNum || left <= 0)) {
            record->run->setIsRunning(false);
            update();
        }
        Async::detach(store(*record));
    } catch (const std::exception &e) {
        qCWarning(lcCacheBook).noquote() << "--> next:" << e.what();
    } catch (...) {
    }
}

void CacheBookService::stopBook(const QString &bookUrl)
{
    // The URLs are gathered first, because removing from m_queued while iterating over it would
    // invalidate the iterator.
    QStringList urls;
    for (auto it = m_queued.cbegin(); it != m_queued.cend(); ++it) {
        if (it.value().bookUrl == bookUrl)
            urls << it.key();
    }
    for (const QString &url : std::as_const(urls)) {
        m_queued.remove(url);
        m_queue.remove(url);
    }
    m_queuedPerBook.remove(bookUrl);
}

void CacheBookService::pauseBook(const CacheBookPtr &record, bool showToast)
{
    stopBook(record->bookUrl);
    if (record->run)
        record->run->setIsRunning(false);
    if (showToast) {
        ServiceSignals::toast(
            Tr::text(QStringLiteral("book_cachePause")) + QLatin1Char('<') + record->bookName + QLatin1Char('>'), 2000);
    }
    update();
}

QCoro::Task<void> CacheBookService::pause(QString bookUrl)
{
    CacheBookPtr record = co_await getOrAddCacheBook(bookUrl);
    pauseBook(record, false);
}

QCoro::Task<void> CacheBookService::toggleCache(CacheBookPtr record, bool showDialog, bool showToast)
{
    QPointer<CacheBookService> self(this);
    if (record->run && record->run->isRunning()) {
        pauseBook(record, showToast);
        co_return;
    }
    if (!record->book) {
        const std::optional<Book> row = co_await storedBook(record->bookUrl);
        if (!row || !self)
            co_return;
        record->book = std::make_shared<Book>(*row);
    }
    std::optional<ChapterRange> range;
    if (showDialog) {
        range = co_await askRange(record->book);
        if (!range || !self)
            co_return;
    }
    co_await resumeBook(record, range, showToast);
}

QCoro::Task<std::optional<ChapterRange>> CacheBookService::askRange(std::shared_ptr<Book> book)
{
    co_return co_await ServiceSignals::ask(new CacheRangeAsk(int(book->totalChapterNum), int(book->durChapterIndex)));
}

QCoro::Task<void> CacheBookService::remove(CacheBookPtr record)
{
    QPointer<CacheBookService> self(this);
    const QString bookUrl = record->bookUrl;
    // Stopped before the row is deleted: next() then finds no entry for a chapter that ends
    // meanwhile and does not write the record again.
    stopBook(bookUrl);
    if (record->run)
        record->run->setIsRunning(false);
    co_await Dbm::cacheBook()->remove(bookUrl);
    if (!self)
        co_return;
    // Compared by URL and not by pointer, since a reload() during the co_await may have put a new
    // object in the list.
    std::erase_if(m_records, [&bookUrl](const CacheBookPtr &r) { return r->bookUrl == bookUrl; });
    m_byBook.remove(bookUrl);
    update();
}

// Has to run before reload(), while m_byBook still leads to the old records and their run objects;
// the elements of removed are copies or rows from the database.
void CacheBookService::pauseRemoved(const std::vector<CacheBook> &removed)
{
    for (const CacheBook &r : removed) {
        stopBook(r.bookUrl);
        if (CacheBookPtr listed = m_byBook.value(r.bookUrl); listed && listed->run)
            listed->run->setIsRunning(false);
    }
}

QCoro::Task<void> CacheBookService::clear(ClearRange range)
{
    QPointer<CacheBookService> self(this);
    std::vector<CacheBook> removed;
    if (range == ClearRange::all) {
        for (const auto &r : m_records)
            removed.push_back(*r);
        co_await Dbm::cacheBook()->removeAll();
    } else {
        const auto [start, end] = clearRangeBounds(range, AppContext::current().clock().now());
        removed = co_await Dbm::cacheBook()->removeRange(start, end);
    }
    if (!self)
        co_return;
    pauseRemoved(removed);
    co_await reload();
}

QCoro::Task<void> CacheBookService::clearDay(QString day)
{
    QPointer<CacheBookService> self(this);
    // Expects the form that formatMS() produces; a text that is no real date, such as one with
    // month 13, deletes nothing.
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        co_return;
    const QDateTime start(date, QTime(0, 0));
    auto removed = co_await Dbm::cacheBook()->removeRange(start, start.addSecs(86400));
    if (!self)
        co_return;
    pauseRemoved(removed);
    co_await reload();
}

QCoro::Task<std::shared_ptr<Book>> CacheBookService::bookOf(CacheBookPtr record)
{
    // A book that is found is kept in the record and spares later queries; a missing one is looked
    // up again next time.
    if (!record->book) {
        const std::optional<Book> row = co_await storedBook(record->bookUrl);
        if (!row)
            co_return std::shared_ptr<Book>();
        record->book = std::make_shared<Book>(*row);
    }
    co_return record->book;
}

// Uses local time, as the start of the day in clearDay() does, so the text can be passed there as
// it is.
QString CacheBookService::formatMS(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}
