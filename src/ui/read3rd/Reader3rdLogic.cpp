/*
 * Runs the reader screen from opening to closing. init() takes the book and position from the
 * route, and setTiles() fills five slots, two on each side of the current page, from laid-out
 * chapters. A chapter without pages gets a placeholder and goes to paginate(), which refills the
 * slots when its pages are ready. A turn ends in settle(), which updates the book's position,
 * refills the slots and stores the position. Work that waits compares the book and the layout
 * generation afterwards and gives up if either has changed.
 */
#include "ui/read3rd/Reader3rdLogic.h"

#include "ui/read3rd/ReaderThemeStore.h"
#include "ui/read3rd/ReaderTimers.h"
#include "ui/read3rd/ReaderWait.h"
#include "ui/read3rd/engine/ReaderThemeStyles.h"
#include "ui/read3rd/engine/ReaderUtils.h"

#include "business/book/BookFamily.h"
#include "business/book/BookUtils.h"
#include "business/bookprops/BookProps.h"
#include "business/bookprops/ReadRecordFile.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookmarkDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SpeechRecordDbm.h"
#include "business/localbook/LocalBookError.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "business/sync/SyncService.h"
#include "common/Async.h"
#include "common/ColorExt.h"
#include "common/Version.h"
#include "context/AppContext.h"
#include "fs/Folder.h"
#include "platform/ScreenSaverInhibitor.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "ui/components-shared/Toast.h"

#include "common/Tr.h"
#include "core/RuleCancelToken.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// The stored keys whose change lays the pages out again (layout and status groups), those that
// only re-apply the theme, and those that only reset the page turner.
#define READER_KEY_TEXT(group, Class, name, key, ...) key,
// The macros expand to key texts that each end in a comma, so several groups can stand side by
// side in one initializer.
const std::set<std::string> &layoutKeys()
{
    static const std::set<std::string> keys { READER_PREFS_READ_LAYOUT(READER_KEY_TEXT)
            READER_PREFS_READ_LAYOUT_OLD(READER_KEY_TEXT) READER_PREFS_READ_STATUS(READER_KEY_TEXT) };
    return keys;
}
const std::set<std::string> &themeKeys()
{
    // reader3rd is added by hand because currTheme() returns another theme when it is switched.
    static const std::set<std::string> keys { READER_PREFS_READ_THEME(READER_KEY_TEXT)
            PrefsReadControl::Key::reader3rd };
    return keys;
}
#undef READER_KEY_TEXT
// setupListenPrefs() listens to the layout and theme keys only, so a key named here reaches
// setupLayout() only if it is in one of those sets too.
const std::set<std::string> &flipKeys()
{
    static const std::set<std::string> keys { PrefsReadLayout::Key::flip, PrefsReadLayout::Key::flipVertical,
        PrefsReadLayout::Key::flipReverse };
    return keys;
}

std::shared_ptr<Book> bookOfArgument(const QVariant &argument)
{
    if (argument.canConvert<QVariantMap>() && !argument.toMap().isEmpty()) {
        const QByteArray json = QJsonDocument::fromVariant(argument.toMap()).toJson(QJsonDocument::Compact);
        // Parsing is told not to throw, so malformed text yields a discarded value. A book without
        // a URL counts as no book and ends in the exception below.
        auto book = std::make_shared<Book>(Book::fromJson(ojson::parse(json.toStdString(), nullptr, false)));
        if (!book->bookUrl.isEmpty())
            return book;
    }
    throw std::runtime_error("the reader was opened without a book");
}

} // namespace

Reader3rdLogic::Reader3rdLogic(QVariant arguments, QVariantMap parameters, QObject *parent)
    : ScreenController(parent)
    , m_arguments(std::move(arguments))
    , m_parameters(std::move(parameters))
    , m_openedAt(AppContext::current().clock().now())
    , m_cancelToken(std::make_shared<RuleCancelToken>())
    , m_toc(new Read3rdToc(*this))
    , m_bookmarks(new Read3rdBookmark(*this))
    , m_search(new Read3rdSearch(*this))
    , m_rules(new Read3rdRules(*this))
    , m_themes(new Read3rdTheme(*this))
    , m_gestures(new Read3rdGesture(*this))
    , m_layout(new Read3rdLayout(*this))
    , m_status(new Read3rdStatus(*this))
    , m_actions(new Read3rdBookActions(*this))
    , m_pageScroll(new Read3rdPageScroll(*this))
{
    connect(m_bookmarks, &Read3rdBookmark::inBookmarkChanged, this, &Reader3rdLogic::stateChanged);
    connect(m_search, &Read3rdSearch::ftsKeywordChanged, this, &Reader3rdLogic::stateChanged);
    connect(m_status, &Read3rdStatus::changed, this, &Reader3rdLogic::stateChanged);
    // Stands for the first page of a one-chapter book until setTiles() puts a real page here.
    m_curPage.chIdx = 0;
    m_curPage.chTotal = 1;
    m_curPage.pageTotal = 1;
}

Reader3rdLogic::~Reader3rdLogic()
{
    close();
    // Tiles are children of this object; the page turner goes first.
    m_flip.reset();
}

// Creates the page turner on first use with the preferences of that moment; setupLayout() passes
// on later changes. Code that must not create one tests m_flip instead of calling this.
FlipController &Reader3rdLogic::flip()
{
    if (!m_flip) {
        FlipController::Callbacks callbacks;
        callbacks.onPageChanged = [this] { onPageChanged(); };
        callbacks.onKeyEvent = [this](const FlipKey &key) { m_gestures->onKeyEvent(key); };
        callbacks.onScrollingChanged = [this](bool scrolling) { onScrollingChanged(scrolling); };
        // paginate() stops while the view has no size and relies on this callback to start the
        // layout again.
        callbacks.onSizeChanged = [this] { rePaginate(); };
        callbacks.onTapUp = [this](const FlipTap &tap) { m_gestures->onTapUp(tap); };
        callbacks.onWheel = [this](double delta) { return m_gestures->onWheel(delta); };
        m_flip = std::make_unique<FlipController>(PrefsReadLayout::flip(), std::move(callbacks),
            PrefsReadLayout::flipReverse(), PrefsReadLayout::flipVertical(), ReaderTimers::current());
    }
    return *m_flip;
}

// Gives nothing when there is no page turner yet, the slot is empty or its object holds no page
// tile.
std::optional<ReaderPageData> Reader3rdLogic::pageAt(int slot) const
{
    if (!m_flip)
        return std::nullopt;
    if (const ReaderPageTile *tile = tileOf(m_flip->tileAt(slot)))
        return tile->page();
    return std::nullopt;
}

// A slot holds either the tile itself or a view from the factory that has the tile as a direct
// child.
ReaderPageTile *Reader3rdLogic::tileOf(QObject *held)
{
    if (!held)
        return nullptr;
    if (auto *tile = qobject_cast<ReaderPageTile *>(held))
        return tile;
    return held->findChild<ReaderPageTile *>(QString(), Qt::FindDirectChildrenOnly);
}

void Reader3rdLogic::setPageViewFactory(PageViewFactory factory)
{
    m_pageViewFactory = std::move(factory);
    if (!m_flip)
        return;
    bool replaced = false;
    // Pages already shown are wrapped again by the new factory; the pages themselves stay the
    // same.
    for (int slot = FlipController::firstSlot; slot < FlipController::endSlot; ++slot) {
        if (const std::optional<ReaderPageData> page = pageAt(slot)) {
            setTile(slot, *page);
            replaced = true;
        }
    }
    if (replaced)
        m_flip->refresh();
}

// Does not return null: an index outside the chapter list, such as a cover's, gives an empty
// chapter.
std::shared_ptr<Chapter> Reader3rdLogic::curChapter() const
{
    if (auto chapter = chapterAt(m_curPage.chIdx))
        return chapter;
    return std::make_shared<Chapter>();
}

ScreenTask Reader3rdLogic::run(QCoro::Task<void> task)
{
    co_await std::move(task);
}

ScreenTask Reader3rdLogic::openAt(int chapterIndex, std::optional<int> pageIndex)
{
    co_await toChapterAt(chapterIndex, pageIndex);
    // Runs after the jump has been tried, so the panels close even if the page asked for was
    // already open.
    setPanel(ReadPanel::none);
}

void Reader3rdLogic::focusPage()
{
    if (m_flip)
        m_flip->requestFocus();
}

void Reader3rdLogic::notify()
{
    Q_EMIT stateChanged();
}

// --- lifecycle

void Reader3rdLogic::onReady()
{
    init();
}

ScreenTask Reader3rdLogic::init()
{
    // The book's reads start first and run while the screen sets itself up; the first layout
    // waits for the stored chapter's read, the read-aloud record is needed later.
    std::shared_ptr<Book> book;
    std::optional<QCoro::Task<std::optional<SpeechRecord>>> speech;
    try {
        // On an error the book stays null; the rest of the setup still runs and getArguments()
        // returns at once.
        book = bookOfArgument(m_arguments);
        const std::optional<int> asked = askedChapter();
        Read3rdLayout::readAhead(this, book, asked.value_or(int(book->durChapterIndex)));
        // The read-aloud record matters only if the route names no chapter, and getArguments()
        // tells the two cases apart by whether this task exists.
        if (chapterParameter().isEmpty())
            speech = Dbm::speechRecord()->get(book->bookUrl);
    } catch (const std::exception &e) {
        Toast::instance()->error(QString::fromUtf8(e.what()));
    }
    // Emptied while opening and written again by settle() once a laid-out page is shown, so it
    // stays empty if the book never gets that far.
    PrefsOther::lastRead(QString());
    setSystemUIMode();
    m_themes->setupThemes();
    co_await getArguments(std::move(book), std::move(speech));
    changeFlip(PrefsReadLayout::flip(), false);
    setupEvents();
    setupListenPrefs();
    m_status->updateStatus(true);
    flip().refresh();
    if (!PrefsReadControl::areaShown())
        setPanel(ReadPanel::tap_area);
    // Before this point storeOnClose() writes nothing, so a reader closed during its setup leaves
    // the stored position alone.
    m_started = true;
}

void Reader3rdLogic::onClose()
{
    // Comes first because it reads the page from the slots and the chapter from the book, before
    // the helpers and the page turner are shut down.
    storeOnClose();
    m_status->close();
    m_cancelToken->cancel();
    m_layout->close();
    m_subscriptions.clear();
    m_toc->close();
    m_bookmarks->close();
    m_rules->close();
    m_themes->close();
    // The list is emptied as it is taken, so a second pass would find no ids to remove.
    for (int id : std::exchange(m_prefListeners, {}))
        Prefs::instance().box.removeListener(id);
    m_pageScroll->close();
    if (m_flip)
        m_flip->dispose();
    // Detached, so the export does not hold up the closing of the screen.
    Async::detach(ReadRecordFile::exportReadRecord(true));
    if (SyncService *sync = ControllerRegistry::instance().find<SyncService>())
        sync->readRecordSync()->syncDetached();
}

QString Reader3rdLogic::chapterParameter() const
{
    // gotoRead names the chapter "index".
    const QString chapter = m_parameters.value(QStringLiteral("chapter")).toString();
    return chapter.isEmpty() ? m_parameters.value(QStringLiteral("index")).toString() : chapter;
}

// "3" gives 3; "-1", "abc" and a missing parameter give nothing.
std::optional<int> Reader3rdLogic::askedChapter() const
{
    const QString chapter = chapterParameter();
    bool ok = false;
    const int index = chapter.toInt(&ok);
    if (ok && index >= 0)
        return index;
    return std::nullopt;
}

QCoro::Task<void> Reader3rdLogic::getArguments(
    std::shared_ptr<Book> book, std::optional<QCoro::Task<std::optional<SpeechRecord>>> speech)
{
    if (!book)
        co_return; // the route's argument held no book (told already)
    try {
        setBook(book);
        QString progress = m_parameters.value(QStringLiteral("progress")).toString();
        if (speech) {
            const std::optional<SpeechRecord> record = co_await std::move(*speech);
            // Only a record in a later chapter than the stored position wins: with the book at 5,
            // a record at 7 opens chapter 7 at its progress, while one at 5 or 4 is ignored.
            if (record && record->chapterIdx > book->durChapterIndex) {
                book->durChapterIndex = record->chapterIdx;
                progress = NavigationExt::realText(record->progress);
            }
        } else if (const std::optional<int> index = askedChapter()) {
            book->durChapterIndex = *index;
            // The stored page belongs to another chapter, so a chapter named by the route starts
            // at its first page.
            book->durChapterPos = 0;
        }
        if (!progress.isEmpty()) {
            bool ok = false;
            const double value = progress.toDouble(&ok);
            if (ok && std::isfinite(value)) {
                // Only kept here: settle() makes the jump once a page is there, and until then no
                // position is stored.
                m_pendingProgress = value;
                qInfo().noquote() << "init progress: " + NavigationExt::realText(value);
            }
        }
    } catch (const std::exception &e) {
        Toast::instance()->error(QString::fromUtf8(e.what()));
    }
}

void Reader3rdLogic::setBook(const QVariant &book)
{
    try {
        setBook(bookOfArgument(book));
    } catch (const std::exception &e) {
        Toast::instance()->error(QString::fromUtf8(e.what()));
    }
}

void Reader3rdLogic::setBook(std::shared_ptr<Book> book)
{
    if (!book)
        return;
    if (!book->bookUrl.isEmpty() && !BookProps::visited(*book))
        BookProps::setVisited(*book);
    // Compares objects, not URLs: another object for the same book drops all laid-out pages, while
    // setting the same object keeps them.
    if (book != m_book)
        cleanPagination();
    m_book = std::move(book);
    setTiles();
    refreshRx();
    upgradeLater(m_book);
}

ScreenTask Reader3rdLogic::upgradeLater(std::weak_ptr<Book> book)
{
    // The wait holds no book: a reader closed before it ends leaves no chapter texts behind.
    co_await ReaderWait::sleep(upgradeDelayMs);
    // The upgrade is skipped if the book is gone, has been replaced or has no URL. The shared
    // cancel token lets onClose() stop an upgrade under way.
    if (const std::shared_ptr<Book> still = book.lock(); still && still == m_book && !still->bookUrl.isEmpty())
        co_await BookOnRead::api_upgradeChapters(still, m_cancelToken);
}

ScreenTask Reader3rdLogic::refreshRx()
{
    co_await getRxValues();
}

QCoro::Task<void> Reader3rdLogic::getRxValues()
{
    QPointer<Reader3rdLogic> self(this);
    // Keeps one book for all three queries, even if m_book is replaced between them.
    const std::shared_ptr<Book> book = m_book;
    const bool inShelf = co_await Dbm::book()->inShelf(book->bookUrl);
    std::shared_ptr<BookSource> source = co_await BookProps::bookSource(book);
    const bool marked = co_await Dbm::bookmark()->has2(book->bookUrl, book->durChapterIndex, book->durChapterPos);
    if (!self)
        co_return;
    m_inShelf = inShelf;
    // A book without a source gets an empty one, so m_curSource is not null after this.
    m_curSource = source ? source : std::make_shared<BookSource>();
    m_bookmarks->setInBookmark(marked);
    notify();
}

void Reader3rdLogic::setSystemUIMode()
{
    // The desktop has no system bars to hide; the window keeps its frame in every mode.
}

void Reader3rdLogic::setupListenPrefs()
{
    m_status->setupLockTime();
    setupVolumeTurn(PrefsReadControl::volumeTurn());
    KeyValueBox &box = Prefs::instance().box;
    // Merged into one set, so a key found in both groups gets a single listener. The ids are
    // collected for onClose() to remove.
    std::set<std::string> keys = layoutKeys();
    keys.insert(themeKeys().cbegin(), themeKeys().cend());
    for (const std::string &key : keys)
        m_prefListeners.push_back(
            box.listenKey(key, [this, key](const ordered_json &) { setupLayout(QString::fromStdString(key)); }));
    const auto on = [&](const char *key, std::function<void(const ordered_json &)> listener) {
        m_prefListeners.push_back(box.listenKey(key, std::move(listener)));
    };
    on(PrefsReadControl::Key::lockTime, [this](const ordered_json &) { m_status->setupLockTime(); });
    on(PrefsReadControl::Key::volumeTurn,
        [this](const ordered_json &) { setupVolumeTurn(PrefsReadControl::volumeTurn()); });
    on(PrefsReadControl::Key::edgePanBack, [this](const ordered_json &) { Q_EMIT updated(); });
    on(PrefsReadControl::Key::cover, [this](const ordered_json &) { setTiles(); });
    on(PrefsReadLayout::Key::systemStatusBar, [this](const ordered_json &) { setSystemUIMode(); });
}

void Reader3rdLogic::setupLayout(const QString &key)
{
    const std::string k = key.toStdString();
    // Tested first and left early: a flip key only resets the page turner, even if it is also a
    // layout key, and does not lay the pages out again.
    if (flipKeys().contains(k)) {
        changeFlip(PrefsReadLayout::flip(), true);
        flip().setVertical(PrefsReadLayout::flipVertical());
        flip().setReverse(PrefsReadLayout::flipReverse());
        Q_EMIT updated();
        flip().refresh();
        return;
    }
    if (layoutKeys().contains(k) || themeKeys().contains(k)) {
        // Debounced, so a run of quick changes, as from a slider, lays the pages out once. The
        // layout itself follows through applyTheme() and rePaginate().
        m_themes->setTheme(true);
        Q_EMIT updated();
    }
}

void Reader3rdLogic::setupVolumeTurn(bool)
{
    // Volume keys do not turn pages on the desktop: there is no subscription to keep.
}

QCoro::Task<void> Reader3rdLogic::back()
{
    const std::shared_ptr<Book> book = m_book;
    if (book->order > 0 || book->bookUrl.isEmpty())
        co_return;
    // Less than three minutes, 180000 ms, after opening, the question is not asked.
    if (m_openedAt.msecsTo(AppContext::current().clock().now()) < 3 * 60 * 1000)
        co_return;
    co_await ReaderWait::sleep(1000);
    if (co_await askThrough(this, &Reader3rdLogic::confirmAsked,
            new ConfirmAsk(QStringLiteral("read-keep-book"), Tr::text(QStringLiteral("common_prompt")),
                Tr::text(QStringLiteral("book_addToShelf")))))
        co_await BookUtils::shift(book, true);
}

// --- Read3rdContent

std::shared_ptr<Chapter> Reader3rdLogic::chapterAt(int index) const
{
    // The loaded list is what counts here, not totalChapterNum, so a chapter known by number alone
    // gives null.
    if (index < 0 || index >= m_book->chapters.size())
        return nullptr;
    return m_book->chapters[index];
}

// Answers from the cache and starts no layout. The result is a laid-out page, a loading
// placeholder, or an end page for an index outside the book.
ReaderPageData Reader3rdLogic::getPageData(int chapterIndex, int pageIndex) const
{
    const int n = int(m_book->totalChapterNum);
    ReaderPageData page;
    page.pageTotal = 1;
    page.chIdx = chapterIndex;
    if (n <= 0) {
        page.chTotal = 1;
        page.state = ReaderPageState::loading;
        return page;
    }
    page.chTotal = n;
    const bool cover = PrefsReadControl::cover();
    if (chapterIndex < 0 || chapterIndex >= n) {
        // Any index outside the book becomes one of two: with 10 chapters, -5 turns into -1 and 14
        // into 10. Only with covers switched on does the page become a cover.
        page.chIdx = chapterIndex < 0 ? -1 : n;
        if (cover)
            page.fabric = chapterIndex < 0 ? BookFabric::cover : BookFabric::backCover;
        return page;
    }
    const std::shared_ptr<Chapter> chapter = chapterAt(chapterIndex);
    const QString url = chapter ? chapter->url : QString();
    const ReaderPages pages = m_layout->cachedPages(url);
    if (!pages || pages->isEmpty()) {
        page.chUrl = url;
        page.chTitle = chapter ? chapter->showTitle() : QString();
        page.state = ReaderPageState::loading;
        // A jump onto a chapter not laid out yet settles on the page it asked for.
        page.pageIdx = std::max(pageIndex, 0);
        return page;
    }
    // A stored page can lie past the end after a new layout: page 12 of a chapter that now has 8
    // pages gives page 7.
    return pages->at(std::clamp<qsizetype>(pageIndex, 0, pages->size() - 1));
}

ReaderPageData Reader3rdLogic::getPageDataAround(const ReaderPageData &page, bool backwards) const
{
    if (page.state == ReaderPageState::normal) {
        if (const ReaderPages pages = m_layout->cachedPages(page.chUrl)) {
            const qsizetype at = pages->indexOf(page);
            const qsizetype next = backwards ? at - 1 : at + 1;
            // indexOf() gives -1 for a page of an older layout, and without the first test a
            // forward step from it would land on page 0.
            if (at >= 0 && next >= 0 && next < pages->size())
                return pages->at(next);
        }
    }
    const int c = backwards ? page.chIdx - 1 : page.chIdx + 1;
    // Going back enters the earlier chapter at its last page, index 7 of 8. If it is not laid out
    // yet, -1 is passed and the placeholder carries page 0.
    if (backwards && c >= 0 && c < m_book->chapters.size()) {
        const ReaderPages pages = m_layout->cachedPages(m_book->chapters[c]->url);
        return getPageData(c, pages ? int(pages->size()) - 1 : -1);
    }
    return getPageData(c, 0);
}

void Reader3rdLogic::setTile(int slot, const ReaderPageData &page)
{
    QObject *old = flip().tileAt(slot);
    auto *tile = new ReaderPageTile(page, this);
    QObject *view = m_pageViewFactory ? m_pageViewFactory(tile) : nullptr;
    // Without a factory, or if it returns null, the bare tile takes the slot.
    flip().setTileAt(slot, view ? view : tile);
    // The old object leaves its slot first and is deleted from the event loop, so a call still
    // running on it can finish.
    if (old)
        old->deleteLater();
}

// Brings the five slots in line with the book's current position and starts the layouts they lack.
// It runs again after every turn and finished layout that concerns the slots, so it leaves slots
// that are already right alone.
void Reader3rdLogic::setTiles()
{
    if (m_book->bookUrl.isEmpty())
        return;
    const int n = int(m_book->totalChapterNum);
    ReaderPageData page = getPageData(int(m_book->durChapterIndex), int(m_book->durChapterPos));
    // With covers switched off, a position on a cover has no page: it moves to chapter 0 from the
    // front and to n - 1 from the back.
    if (!PrefsReadControl::cover() && n > 0 && (page.chIdx < 0 || page.chIdx >= n)) {
        m_book->durChapterIndex = page.chIdx < 0 ? 0 : n - 1;
        page = getPageData(int(m_book->durChapterIndex), int(m_book->durChapterPos));
    }
    const ReaderPageData prev1 = getPageDataAround(page, true);
    const ReaderPageData prev2 = getPageDataAround(prev1, true);
    const ReaderPageData next1 = getPageDataAround(page, false);
    const ReaderPageData next2 = getPageDataAround(next1, false);

    // Compares with the page of the last refill, so it must be worked out before m_curPage is
    // replaced below.
    const bool moved = m_curPage.chIdx != page.chIdx && page.chIdx >= 0 && page.chIdx < m_book->chapters.size();
    // An outer slot past a chapter not laid out yet holds a guess: the slots reach no further
    // than that chapter until its layout tells.
    const auto reached = [](const ReaderPageData &inner, const ReaderPageData &outer) {
        return inner.state != ReaderPageState::normal && inner.chIdx != outer.chIdx ? inner.chIdx : outer.chIdx;
    };
    if (moved)
        m_layout->dropFarChapters(
            page.chIdx, std::min(reached(prev1, prev2), page.chIdx), std::max(reached(next1, next2), page.chIdx));
    m_curPage = page;
    m_chapterTitle = curChapter()->showTitle();

    int replaced = 0;
    const std::pair<int, const ReaderPageData *> slots[]
        = { { 0, &page }, { -1, &prev1 }, { -2, &prev2 }, { 1, &next1 }, { 2, &next2 } };
    // Only slots whose page differs get a new tile, so views that are still right are kept, and
    // without any change there is no refresh.
    for (const auto &[slot, wanted] : slots) {
        const std::optional<ReaderPageData> held = pageAt(slot);
        if (!held || !(*held == *wanted)) {
            setTile(slot, *wanted);
            ++replaced;
        }
    }
    if (replaced > 0)
        flip().refresh();
    // Both read the neighbours back from the slots, so they come after the slots are filled.
    flip().setCanPrev(canPrev());
    flip().setCanNext(canNext());

    if (page.state != ReaderPageState::normal) {
        // The page to show comes first: its text is read before the texts preloaded around it,
        // and its neighbours are laid out by the refill that follows its layout, so they do not
        // compete with it.
        paginate(page.chIdx);
        if (moved)
            Async::detach(BookOnRead::preloadAt(m_book, page.chIdx));
        notify();
        return;
    }
    if (moved)
        Async::detach(BookOnRead::preloadAt(m_book, page.chIdx));
    // A guessed chapter waits for the refill that follows the layout before it.
    const bool prevGuessed = reached(prev1, prev2) != prev2.chIdx;
    const bool nextGuessed = reached(next1, next2) != next2.chIdx;
    // Collects each neighbouring chapter without pages once, leaving out the current chapter and
    // guessed ones.
    QList<int> indexes;
    for (const ReaderPageData *p : { &prev1, &prev2, &next1, &next2 })
        if (p->state != ReaderPageState::normal && p->chIdx != page.chIdx && !indexes.contains(p->chIdx)
            && !(p == &prev2 && prevGuessed) && !(p == &next2 && nextGuessed))
            indexes.append(p->chIdx);
    QStringList texts;
    for (int i : indexes)
        texts.append(QString::number(i));
    qDebug().noquote() << "refresh: " + QString::number(replaced) + " indexes: {" + texts.join(QStringLiteral(", "))
            + QLatin1Char('}');
    notify();
    if (indexes.isEmpty())
        return;
    // The neighbours start once the event that filled the slots has ended, so the page shown
    // is drawn before any of their work runs here.
    ++m_neighboursQueued;
    QMetaObject::invokeMethod(
        this,
        [this, book = std::weak_ptr<Book>(m_book), generation = m_layout->generation(), indexes] {
            // Counted down before the checks, so the counter also balances when the work turns out
            // to be stale.
            --m_neighboursQueued;
            // Between queuing and running, the book may have been replaced, the layout renewed or
            // the reader closed; the chapter numbers would then belong to an older state.
            if (book.lock() != m_book || generation != m_layout->generation() || isClosed())
                return;
            for (int i : indexes)
                paginate(i);
        },
        Qt::QueuedConnection);
}

// With covers, the allowed range grows by one on each side: in a book of 10 chapters, -1 and 10
// can be reached but not passed. Without them it is 0 to 9.
bool Reader3rdLogic::turnAllowed(const ReaderPageData &cur, const ReaderPageData &neighbour, bool backwards) const
{
    const int n = int(m_book->totalChapterNum);
    if (!PrefsReadControl::cover())
        return backwards ? neighbour.chIdx >= 0 : neighbour.chIdx < n;
    // Nothing lies beyond the covers: a turn there would show the same page again.
    if (backwards)
        return neighbour.chIdx >= -1 && cur.fabric != BookFabric::cover;
    return neighbour.chIdx <= n && cur.fabric != BookFabric::backCover;
}

bool Reader3rdLogic::canPrev() const
{
    const std::optional<ReaderPageData> cur = pageAt(0);
    const std::optional<ReaderPageData> before = pageAt(-1);
    return cur && before && turnAllowed(*cur, *before, true);
}

bool Reader3rdLogic::canNext() const
{
    const std::optional<ReaderPageData> cur = pageAt(0);
    const std::optional<ReaderPageData> after = pageAt(1);
    return cur && after && turnAllowed(*cur, *after, false);
}

void Reader3rdLogic::cleanPagination()
{
    m_layout->clear();
    // Emptied so that each chapter can start again at once; runs from before must not remove
    // entries from the new set.
    m_paginating.clear();
    if (m_flip)
        for (int slot = FlipController::firstSlot; slot < FlipController::endSlot; ++slot)
            if (QObject *old = m_flip->tileAt(slot)) {
                // An empty slot makes setTiles() see a difference, so every slot gets a fresh tile
                // from the new layout.
                m_flip->setTileAt(slot, nullptr);
                old->deleteLater();
            }
}

bool Reader3rdLogic::holdsPlaceholderOf(int chapterIndex) const
{
    for (int slot = FlipController::firstSlot; slot < FlipController::endSlot; ++slot)
        if (const std::optional<ReaderPageData> page = pageAt(slot);
            page && page->chIdx == chapterIndex && page->state == ReaderPageState::loading)
            return true;
    return false;
}

// The position survives because it lives in the book; getPageData() then limits the page to the
// new page count.
void Reader3rdLogic::rePaginate()
{
    cleanPagination();
    setTiles();
}

// Reads a chapter's text, lays it out and refills the slots if they wait for it. m_paginating
// allows one run per chapter. A run that ends normally takes its entry out, while a stale one
// leaves the set alone, because the entry there may belong to a newer run.
ScreenTask Reader3rdLogic::paginate(int chapterIndex)
{
    const std::shared_ptr<Book> book = m_book;
    const int generation = m_layout->generation();
    if (m_paginating.contains(chapterIndex))
        co_return;
    m_paginating.insert(chapterIndex);
    bool failed = false;
    std::shared_ptr<Chapter> chapter;
    try {
        const ChapterList list = co_await m_layout->chapterList(book, chapterIndex);
        // The slots were laid out again while the list loaded (a new size, theme or book): the
        // newer layout reads this chapter, so its text is not fetched twice.
        if (book != m_book || generation != m_layout->generation())
            co_return;
        // Both counts are checked, because the loaded list and the book's chapter total can
        // differ.
        if (list.isEmpty() || chapterIndex < 0 || chapterIndex >= book->totalChapterNum
            || chapterIndex >= list.size()) {
            failed = true;
        } else if (flip().size().isEmpty()) {
            // Read and laid out once the view size is known (its change lays everything out again).
            m_paginating.remove(chapterIndex);
            co_return;
        } else {
            chapter = list[chapterIndex];
            chapter->index = chapterIndex;
            co_await BookOnRead::api_getChapterContent(book, chapter);
            // A chapter that comes back without text counts as failed and ends in the error tile.
            failed = chapter->showContent().isEmpty();
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << "--> paginate " + QString::number(chapterIndex) + ": " + QString::fromUtf8(e.what());
        failed = true;
    }
    // The text was fetched across a wait, so the same check is needed again before anything is
    // shown or removed.
    if (book != m_book || generation != m_layout->generation()) {
        co_return;
    }
    if (failed) {
        m_paginating.remove(chapterIndex);
        setErrorTile(chapterIndex);
        co_return;
    }
    if (flip().size().isEmpty()) {
        // Laid out once the view size is known (its change lays everything out again).
        m_paginating.remove(chapterIndex);
        co_return;
    }
    const ReaderPages pages = co_await m_layout->paginateChapter(chapter);
    if (book != m_book || generation != m_layout->generation())
        co_return;
    m_paginating.remove(chapterIndex);
    if (pages && !pages->isEmpty()) {
        // A chapter neither current nor awaited by a slot just stays in the cache, without a
        // needless refill.
        if (chapterIndex == book->durChapterIndex || holdsPlaceholderOf(chapterIndex))
            setTiles();
    } else {
        setErrorTile(chapterIndex);
    }
}

bool Reader3rdLogic::isLocalBook() const
{
    return BookFamilies::isLocal(BookFamilies::of(*m_book));
}

// Empty for books that are not local. Otherwise the book's own load error wins, and the general
// message names the file.
QString Reader3rdLogic::localError() const
{
    if (!isLocalBook())
        return {};
    return m_book->loadError.value_or(
        LocalFaults::message(LocalFault::unreadable, QFileInfo(m_book->bookUrl).fileName()));
}

void Reader3rdLogic::setErrorTile(int chapterIndex)
{
    // A neighbour that fails shows nothing yet; its error appears when it is read as the current
    // chapter.
    if (chapterIndex != m_book->durChapterIndex)
        return;
    ReaderPageData page;
    page.chIdx = chapterIndex;
    page.chTotal = 1;
    page.pageTotal = 1;
    page.state = ReaderPageState::error;
    // Placed directly in the slot: setTiles() would find no pages for the chapter and start the
    // failing layout again, over and over.
    setTile(0, page);
    flip().refresh();
}

void Reader3rdLogic::onPageChanged()
{
    m_gestures->hideContextMenu();
    const std::optional<ReaderPageData> page = pageAt(0);
    if (!page)
        return;
    settle(*page);
}

// Takes the page by value, because the refill below may replace the tile it came from.
ScreenTask Reader3rdLogic::settle(ReaderPageData page)
{
    // The position is set before setTiles(), which works out all slots from it.
    m_book->durChapterIndex = page.chIdx;
    m_book->durChapterPos = page.pageIdx;
    setTiles();
    m_progressText = page.progress();
    // While the slider is being dragged its value is left alone; otherwise it counts from 1, so
    // page index 0 shows as 1.
    if (!m_sliding)
        m_sliderValue = page.pageIdx + 1;
    notify();
    m_bookmarks->checkPage(page);
    if (!m_pendingProgress) {
        storePosition(curChapter(), page.chIdx, page.pageIdx);
    } else {
        // The first page is only a stop on the way to the asked progress, so it is not stored. The
        // request is cleared after one attempt, whether or not the jump moved.
        const double progress = *m_pendingProgress;
        co_await toChapterAtProgress(int(m_book->durChapterIndex), progress, false);
        m_pendingProgress.reset();
    }
    if (page.state == ReaderPageState::normal && PrefsOther::lastRead().isEmpty())
        PrefsOther::lastRead(m_book->bookUrl);
}

void Reader3rdLogic::storeOnClose()
{
    // Without a page turner, a finished setup or a book there is no position to keep, and with a
    // progress jump still pending the shown page is not the one asked for.
    if (!m_flip || !m_started || m_book->bookUrl.isEmpty() || m_pendingProgress)
        return;
    // A turn under way has not reached its page yet; that page is where the reader was going.
    const std::optional<double> target = m_flip->pageController().targetPage();
    int slot = 0;
    // Only the direction counts: a target above the current index takes the page in slot 1, one
    // below it the page in slot -1.
    if (target && *target > m_flip->index())
        slot = 1;
    else if (target && *target < m_flip->index())
        slot = -1;
    const std::optional<ReaderPageData> page = pageAt(slot);
    // The settled page is stored once its write is done; a write still under way ends with the screen.
    if (!page
        || (m_storesPending == 0 && page->chIdx == m_book->durChapterIndex && page->pageIdx == m_book->durChapterPos))
        return;
    m_book->durChapterIndex = page->chIdx;
    m_book->durChapterPos = page->pageIdx;
    // The write outlives the reader: it is not one of its tasks.
    std::shared_ptr<Chapter> chapter = chapterAt(page->chIdx);
    Async::detach(read(chapter ? chapter : std::make_shared<Chapter>(), page->chIdx, page->pageIdx));
}

ScreenTask Reader3rdLogic::storePosition(std::shared_ptr<Chapter> chapter, int chapterIndex, int pageIndex)
{
    // Goes down only when the write has completed, so a write cut off by closing leaves the
    // counter above 0 and makes storeOnClose() write again.
    ++m_storesPending;
    co_await read(std::move(chapter), chapterIndex, pageIndex);
    --m_storesPending;
}

QCoro::Task<void> Reader3rdLogic::read(std::shared_ptr<Chapter> chapter, int chapterIndex, int pageIndex)
{
    const std::shared_ptr<Book> book = m_book;
    int c = chapterIndex;
    const int n = int(book->totalChapterNum);
    if (c < 0)
        c = int(chapter->index);
    else if (n > 0 && c >= n)
        c = n - 1; // the back cover stores the last chapter
    // The write changes the book it is given when it completes: a later turn may have moved on
    // by then, so it gets a copy and only a position still current takes its results.
    const auto written = std::make_shared<Book>(*book);
    co_await Dbm::book()->read(written, c, pageIndex);
    // The fields are copied back only if the book still stands at the written chapter and page.
    if (book->durChapterIndex == written->durChapterIndex && book->durChapterPos == written->durChapterPos) {
        book->durChapterTime = written->durChapterTime;
        book->durChapterTitle = written->durChapterTitle;
        book->lastCheckCount = written->lastCheckCount;
        book->totalChapterNum = written->totalChapterNum;
        book->order = written->order;
    }
    co_await ReadRecordFile::exportReadRecord(false);
    // A placeholder chapter, as used for covers, has no URL and so no row to update.
    if (chapter->url.isEmpty())
        co_return;
    const qint64 gained = chapter->showContent().isEmpty() ? 0 : 1;
    // Written only when a flag really changes, so turning pages within a chapter does not update
    // its row each time.
    if (chapter->isGain != gained || chapter->isRead != gained) {
        chapter->isGain = gained;
        chapter->isRead = gained;
        co_await Dbm::chapter()->updateStatus(*chapter);
    }
}

void Reader3rdLogic::onScrollingChanged(bool scrolling)
{
    if (scrolling)
        Q_EMIT updated(); // the page view gives up its text focus
}
