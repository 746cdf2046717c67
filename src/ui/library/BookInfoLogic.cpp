/*
 * Drives a book's detail page: it shows the book passed by the route, loads its chapter list and
 * carries out the page's actions. The shared m_book is the centre of it all; rebuild() turns its
 * chapters into rows, and a change of source replaces the pointer itself. Most actions are
 * coroutines, so m_book can be another book after a wait, and tasks that depend on one book keep
 * their own copy of the pointer. onReady() connects the outside signals before it starts the first
 * load, and onClose() cuts them and cancels the loading.
 */
#include "ui/library/BookInfoLogic.h"

#include "business/book/BookOnRead.h"
#include "business/book/BookUtils.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookGroupDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SearchKeywordDbm.h"
#include "common/Async.h"
#include "common/Tr.h"
#include "event/AppEvents.h"
#include "router/BookExtra.h"
#include "router/ControllerRegistry.h"
#include "router/NavigationExt.h"
#include "router/RouteTable.h"
#include "router/Router.h"
#include "ui/bookops/ChangeSource.h"
#include "ui/components-shared/ScreenLog.h"
#include "ui/exportops/ExportOps.h"
#include "ui/library/RouteOpen.h"
#include "ui/shelfops/BookShelfOps.h"

#include "core/RuleCancelToken.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <tuple>

Q_DECLARE_LOGGING_CATEGORY(lcResult)

namespace {

// Goes through JSON text because Book is built from its JSON form. Parsing does not throw here; an
// empty or unusable argument gives an empty book, so m_book is never null and the getters can read
// it unchecked.
std::shared_ptr<Book> bookOfArgument(const QVariant &argument)
{
    const QVariantMap map = argument.toMap();
    if (map.isEmpty())
        return std::make_shared<Book>();
    const ojson json = ojson::parse(QJsonDocument::fromVariant(map).toJson().toStdString(), nullptr, false);
    return std::make_shared<Book>(json.is_object() ? Book::fromJson(json) : Book());
}

} // namespace

BookInfoLogic::BookInfoLogic(const QVariant &argument, QObject *parent)
    : ScreenController(parent)
    , m_book(bookOfArgument(argument))
    , m_cancel(std::make_shared<RuleCancelToken>())
{
    m_changes.reset();
}

BookInfoLogic::~BookInfoLogic() = default;

BookInfoLogic *BookInfoLogic::fromRoute(int routeId)
{
    return new BookInfoLogic(Router::instance().arguments(routeId));
}

void BookInfoLogic::onReady()
{
    const QString url = m_book->bookUrl;
    // The book shown, which a change of source replaces.
    m_tocUpdates = connect(&BookOnRead::tocController(), &TocController::changed, this, [this](const QString &u) {
        if (u == m_book->bookUrl)
            rebuild();
    });
    // A shelf change that names this book may mean that it was replaced by a copy from another
    // source; followTask() looks in the store to find out.
    m_shelfSub = Event::bus().on<ShelfEvent>([this](const ShelfEvent &e) {
        if (e.bookUrls.contains(m_book->bookUrl))
            followTask();
    });
    groupTask();
    setCacheRecord(CacheBookService::shared().find(url));
    // Shows the chapters the book already carries, before the load answers.
    rebuild();
    loadTask();
}

// Swaps the record whose progress the page shows. The signals of the old run are cut before the
// new ones are connected, so a record set twice does not report twice. cacheChanged is emitted
// only if the three shown values differ: going from no record to an idle run at 0.0 with no text
// stays silent.
void BookInfoLogic::setCacheRecord(CacheBookPtr record)
{
    const auto shown = [this] { return std::tuple(cacheRunning(), cacheProgress(), cacheText()); };
    const auto before = shown();
    for (const auto &c : m_cacheUpdates)
        disconnect(c);
    m_cacheUpdates.clear();
    m_cacheRecord = std::move(record);
    if (m_cacheRecord && m_cacheRecord->run) {
        CacheBookRun *run = m_cacheRecord->run.get();
        for (auto signal :
            { &CacheBookRun::isRunningChanged, &CacheBookRun::progressChanged, &CacheBookRun::progressTextChanged })
            m_cacheUpdates.push_back(connect(run, signal, this, &BookInfoLogic::cacheChanged));
    }
    if (shown() != before)
        Q_EMIT cacheChanged();
}

bool BookInfoLogic::cacheRunning() const
{
    return m_cacheRecord && m_cacheRecord->run && m_cacheRecord->run->isRunning();
}

double BookInfoLogic::cacheProgress() const
{
    return m_cacheRecord && m_cacheRecord->run ? m_cacheRecord->run->progress() : 0.0;
}

QString BookInfoLogic::cacheText() const
{
    return m_cacheRecord && m_cacheRecord->run ? m_cacheRecord->run->progressText() : QString();
}

ScreenTask BookInfoLogic::cacheTask()
{
    CacheBookPtr record = co_await BookUtils::cache(m_book);
    setCacheRecord(std::move(record));
}

void BookInfoLogic::exportBook()
{
    Async::detach(BookOnRead::exportBook(m_book));
}

// Ends what could still call into the page. The cancel token is the one given to the chapter
// loads; for caching, the page only lets go of the record and its signals and does not tell the
// run to stop.
void BookInfoLogic::onClose()
{
    m_shelfSub.cancel();
    m_cancel->cancel();
    setCacheRecord(nullptr);
    disconnect(m_tocUpdates);
}

bool BookInfoLogic::isWeb() const
{
    return BookOnRead::isWeb(*m_book);
}

QString BookInfoLogic::shelfButtonText() const
{
    return Tr::text(onShelf() ? QStringLiteral("shelf_shiftOut") : QStringLiteral("book_addToShelf"));
}

// A group of 0 or less names no group and leaves the name empty; a group no longer stored clears
// it.
ScreenTask BookInfoLogic::groupTask()
{
    if (m_book->group <= 0)
        co_return;
    const std::optional<BookGroup> group = co_await Dbm::group()->getById(m_book->group);
    m_groupName = group ? group->groupName : QString();
    m_changes.update();
}

void BookInfoLogic::rebuild()
{
    QList<TocModel::Row> rows;
    for (const auto &c : std::as_const(m_book->chapters))
        rows.append(TocModel::Row { c, false, false });
    // chapterIndexOfRow() undoes this reversal, so the two must change together.
    if (!m_ascending)
        std::reverse(rows.begin(), rows.end());
    m_toc.reset(rows, QString());
    m_changes.update();
}

ScreenTask BookInfoLogic::loadTask()
{
    if (!m_loadError.isEmpty()) {
        m_loadError.clear();
        m_changes.update();
    }
    // No value means success. A value that is an empty text is still a failure and is shown as the
    // common failure message.
    std::optional<QString> failure;
    try {
        if (m_firstLoad)
            co_await BookOnRead::api_getChapters(m_book, false, m_cancel);
        else
            co_await BookOnRead::api_upgradeChapters(m_book, m_cancel);
        // The load that ran the loader ends normally and leaves its failure on the book.
        failure = m_book->loadError;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Either way the properties are brought up to date before refreshEnded, so a handler of that
    // signal sees the final state.
    if (failure) {
        qCInfo(lcResult).noquote() << QStringLiteral("--> chapter list not loaded: ") + *failure;
        m_loadError = failure->isEmpty() ? Tr::text(QStringLiteral("common_failure")) : *failure;
        qCInfo(lcScreen).noquote() << QStringLiteral("book page: chapter list failed: ") + m_loadError;
        m_changes.update();
        Q_EMIT refreshEnded(false);
        co_return;
    }
    // Cleared only after a success: a retry after a failed first load takes the first-load path
    // again, and later loads use the upgrade.
    m_firstLoad = false;
    rebuild();
    qCInfo(lcScreen).noquote()
        << QStringLiteral("book page: %1 chapters from %2").arg(chapterCount()).arg(originName());
    Q_EMIT refreshEnded(true);
}

ScreenTask BookInfoLogic::followTask()
{
    // Kept to compare with m_book after the waits, as another task may have switched the page to a
    // different book by then.
    const std::shared_ptr<Book> shown = m_book;
    // A row off the shelf and out of the history is gone too: the history's event comes before
    // the clean-up deletes it.
    const std::optional<Book> stored = co_await Dbm::book()->get(shown->bookUrl);
    if (stored && (stored->order != 0 || stored->durChapterTime != 0))
        co_return;
    // Gone from the books: the copy a change of source stored has its name and author.
    for (const Book &b : co_await Dbm::book()->getsBy(shown->name)) {
        // The first copy with the same author and another URL wins. With no match the page stays
        // on the book it has.
        if (b.author != shown->author || b.bookUrl == shown->bookUrl || m_book != shown)
            continue;
        m_book = std::make_shared<Book>(b);
        // The copy is a different book to the loader, so its chapter list starts again as a first
        // load.
        m_firstLoad = true;
        rebuild();
        loadTask();
        co_return;
    }
}

// With 10 chapters in descending order, row 0 is chapter 9 and row 9 is chapter 0. A row outside
// the list gives -1, which openAt() takes as the first chapter.
int BookInfoLogic::chapterIndexOfRow(int row) const
{
    const int count = chapterCount();
    if (row < 0 || row >= count)
        return -1;
    return m_ascending ? row : count - 1 - row;
}

void BookInfoLogic::openAt(int index)
{
    if (index < 0)
        index = 0;
    // Set before the route argument is built from the book, so that the reader gets the new
    // position.
    m_book->durChapterIndex = index;
    m_book->durChapterPos = 0;
    // The book and the index are parameters, not captures: the coroutine keeps its parameters,
    // while the captures would die with this temporary lambda at the first wait. Detached, the
    // opening does not depend on the page.
    Async::detach([](QVariant book, int at) -> QCoro::Task<void> { co_await NavigationExt::gotoRead(book, at); }(
                                                BookExtra::routeArgument(*m_book), index));
}

void BookInfoLogic::toBookRead(int row)
{
    openAt(chapterIndexOfRow(row));
}

void BookInfoLogic::toReadingChapter()
{
    const qint64 at = m_book->durChapterIndex;
    // An index the list does not have, such as 12 among 10 chapters, becomes -1 and opens the
    // first chapter.
    openAt(at >= 0 && at < chapterCount() ? int(at) : -1);
}

void BookInfoLogic::toLatestChapter()
{
    // An empty list gives -1, which opens at index 0.
    openAt(chapterCount() - 1);
}

void BookInfoLogic::exchange()
{
    m_ascending = !m_ascending;
    rebuild();
}

ScreenTask BookInfoLogic::shelfTask()
{
    // Decided before the wait, from the state the user saw on the button.
    const bool put = !onShelf();
    co_await BookUtils::shift(m_book, put);
    qCInfo(lcResult).noquote()
        << QStringLiteral("--> book %1 the shelf: ").arg(onShelf() ? QLatin1String("on") : QLatin1String("off"))
            + m_book->name;
    rebuild();
}

ScreenTask BookInfoLogic::changeSourceTask()
{
    // The reader may have moved on since the page took the book: the new source takes the
    // stored position, not the one the page opened with.
    if (const std::optional<Book> stored = co_await Dbm::book()->get(m_book->bookUrl))
        m_book->renewStatusFrom(*stored);
    std::shared_ptr<Book> picked = co_await BookOnRead::changeSource(m_book);
    // Without a pick the page keeps its book.
    if (!picked)
        co_return;
    m_book = picked;
    rebuild();
    // An open reader follows to the new source, unless it already shows that book.
    if (auto *reader = ControllerRegistry::instance().find<ReaderReuse>()) {
        if (reader->currentBookUrl() != picked->bookUrl)
            reader->setBook(BookExtra::routeArgument(*picked));
    }
}

ScreenTask BookInfoLogic::typeTask(int type)
{
    m_book->type = type;
    // Only the type is passed to the store, so a position the reader has saved meanwhile is not
    // overwritten by this page's older copy.
    ojson values = ojson::object();
    values["type"] = type;
    co_await Dbm::book()->update(m_book->bookUrl, values);
    rebuild();
    // Open readers show the old type's layout: they go.
    for (const RouteRef &r : Router::instance().stack())
        if (R::baseName(r.name) == QLatin1String("/read3rd"))
            Router::instance().removeRoute(r.id);
}

// A header of 256 has a range of 200: an offset of 50 gives 0.25, 300 gives 1 and a negative
// overscroll gives 0. The negated test also sends a height that is not a number to 1.
double BookInfoLogic::headerRatioOf(double offset, double expandedHeight)
{
    const double range = expandedHeight - kToolbarHeight;
    if (!(range > 0))
        return 1;
    return std::clamp(offset / range, 0.0, 1.0);
}

void BookInfoLogic::onScroll(double offset, double expandedHeight)
{
    const double ratio = headerRatioOf(offset, expandedHeight);
    // The clamped ends compare equal exactly, so scrolling on below a collapsed header emits
    // nothing.
    if (ratio == m_headerRatio)
        return;
    m_headerRatio = ratio;
    Q_EMIT headerRatioChanged();
}

// "作者：abc " becomes "abc", and a text of such words alone becomes empty, which searchAuthorTask()
// takes as nothing to search for.
QString BookInfoLogic::authorKeyword(const QString &author)
{
    static const QRegularExpression words(
        QStringLiteral("(作|者|author|：|:)"), QRegularExpression::CaseInsensitiveOption);
    QString text = author;
    return text.remove(words).trimmed();
}

ScreenTask BookInfoLogic::searchAuthorTask()
{
    const QString keyword = authorKeyword(m_book->author);
    if (keyword.isEmpty())
        co_return;
    co_await Dbm::searchKeyword()->add(keyword);
    openRoute(QStringLiteral("/result"), {}, { { QStringLiteral("keyword"), keyword } });
}

void BookInfoLogic::toWeb()
{
    if (!isWeb())
        return;
    // A relative book URL such as "/book/7" is completed from the origin; an absolute one stays as
    // it is.
    const QString url = QUrl(m_book->origin).resolved(QUrl(m_book->bookUrl)).toString();
    openRoute(QStringLiteral("/web"), {},
        { { QStringLiteral("url"), url }, { QStringLiteral("title"), m_book->name },
            { QStringLiteral("transcode"), QStringLiteral("true") } });
}

ScreenTask BookInfoLogic::clearTask()
{
    co_await clearCache();
}

QCoro::Task<void> BookInfoLogic::clearCache()
{
    if (m_book->chapters.isEmpty())
        co_return;
    // Once begun, the clearing runs to its end for this book, even if the page closes or changes
    // its book. After the first wait the page is touched only where self still holds.
    QPointer<BookInfoLogic> self(this);
    const std::shared_ptr<Book> book = m_book;
    // Caching the book stops and its record goes before the texts.
    if (m_cacheRecord && !m_cacheRecord->bookUrl.isEmpty()) {
        // A copy of its own, since m_cacheRecord can be replaced or cleared during the wait.
        const CacheBookPtr record = m_cacheRecord;
        co_await CacheBookService::shared().remove(record);
        if (self)
            setCacheRecord(nullptr);
    }
    co_await Dbm::_getContentDbm().content()->removeBook(book->bookUrl);
    // The rows are copied after the reset, so the store gets the cleared marks along with the
    // untouched rest of each chapter.
    std::vector<Chapter> rows;
    for (const auto &c : std::as_const(book->chapters)) {
        // The texts go; the read marks stay.
        c->isGain = 0;
        c->loading.set(false);
        c->content.reset();
        c->pureTitle.reset();
        c->pureContent.reset();
        rows.push_back(*c);
    }
    // The old rows are removed first, so the stored list ends up as exactly the one held by the
    // book.
    co_await Dbm::chapter()->remove(book->bookUrl);
    co_await Dbm::chapter()->upsertAll(rows);
    // Texts that a load wrote meanwhile.
    co_await Dbm::_getContentDbm().content()->removeBook(book->bookUrl);
    if (!self)
        co_return;
    rebuild();
}
