/*
 * Turns the text of a chapter into pages and keeps the split lines and the pages by chapter URL.
 * When a book opens, readAhead() fetches its chapter list and first text on a worker and splits
 * the text; chapterList() waits for that and passes on the theme and column size, so the worker
 * may lay out the columns too. splitChapter() and then layoutPages() take over these results if
 * nothing they rest on has changed, and otherwise do the work anew. clear() starts a new
 * generation, which keeps older layouts out of the page cache, and close() raises a stop flag
 * shared with the workers.
 */
#include "ui/read3rd/Read3rdLayout.h"

#include "ui/read3rd/Reader3rdLogic.h"
#include "ui/read3rd/ReaderWait.h"
#include "ui/read3rd/engine/ReaderThemeStyles.h"
#include "ui/read3rd/engine/ReaderUtils.h"

#include "business/bookprops/BookProps.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/PrefsRead.h"
#include "common/Version.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

// One run of readAhead(), shared with the chapterList() calls that wait on `done`. `list` is
// filled before `done` finishes.
struct Read3rdLayout::ReadAhead {
    std::shared_ptr<Book> book;
    int chapterIndex = -1;
    // Shared on its own because the worker holds it too: the ask is put in on one side and taken
    // out on the other.
    std::shared_ptr<LayoutAhead> layout = std::make_shared<LayoutAhead>();
    PendingLoad done;
    ChapterList list;
};

// Lines split ahead, with the title, text and two settings they were made from. splitChapter()
// compares these before it uses the lines.
struct Read3rdLayout::LinesAhead {
    std::shared_ptr<Book> book;
    QString url;
    QString title;
    QString content;
    bool highlightTalk = false;
    bool splitChTitle = false;
    QList<ReaderLine> lines;
    // Set only together with columns that were laid out; without it just the lines are of use.
    std::optional<LayoutAsk> laidOutFor;
    ReaderColumns columns;
};

// Passed from splitChapter() to layoutPages(), which takes it on its next run whether or not it
// fits.
struct Read3rdLayout::ColumnsAhead {
    QString url;
    LayoutAsk laidOutFor;
    ReaderColumns columns;
};

namespace {

// The holder comes in by value, so the task keeps it and its `done` alive while it waits, even
// after m_readAhead has let go of it.
template <typename Holder> QCoro::Task<void> waitFor(std::shared_ptr<Holder> holder)
{
    co_await holder->done;
}

// What the first layout of a book reads from its files: the stored chapter list, the stored
// text of one chapter (read for the chapter at its index, `url`), and the title, text and lines
// that chapter shows once filled from it.
struct StoredStart {
    std::vector<Chapter> list;
    QString url;
    // Tells a text that was looked up and not found from one that was not looked up. In the first
    // case readAhead() passes the empty row on rather than using the lookup as if it had not
    // happened.
    bool textRead = false;
    std::optional<ChapterContent> text;
    QString title;
    QString content;
    QList<ReaderLine> lines;
    std::optional<Read3rdLayout::LayoutAsk> laidOutFor;
    ReaderColumns columns;
};

// Runs on a worker; the files' workers answer it directly. The chapter's text is read and split
// while the main file reads the list, which a long book's text need not wait for.
StoredStart readStoredStart(QThreadPool *pool, const std::shared_ptr<ReaderDatabase> &main,
    const std::shared_ptr<ReaderDatabase> &texts, const QString &bookUrl, int index, bool highlightTalk,
    bool splitChTitle, const std::shared_ptr<Read3rdLayout::LayoutAhead> &layout, const ReaderWait::StopFlag &stop)
{
    StoredStart start;
    // Read before the list, because the text is looked up by the URL of this chapter.
    std::optional<Chapter> chapter = main->runBlocking<std::optional<Chapter>>(
        [&](db::Connection &c) { return ChapterDbm::at(c, bookUrl, index); });
    // The task holds copies, since an error in the text read below can end this function while the
    // list is still being read.
    QFuture<std::vector<Chapter>> list = QtConcurrent::run(pool, [main, bookUrl] {
        return main->runBlocking<std::vector<Chapter>>([&](db::Connection &c) { return ChapterDbm::gets(c, bookUrl); });
    });
    if (chapter) {
        start.url = chapter->url;
        start.text = texts->runBlocking<std::optional<ChapterContent>>(
            [&](db::Connection &c) { return ChapterContentDbm::get(c, start.url, bookUrl); });
        start.textRead = true;
    }
    if (start.text) {
        // As BookOnRead fills the chapter from the row when no rule changes its text.
        if (!start.text->pureContent.isEmpty()) {
            // `chapter` is this worker's own copy. It is filled just to learn the title and text
            // that will be shown.
            chapter->pureContent = start.text->pureContent;
            chapter->pureTitle = start.text->pureTitle;
        } else {
            chapter->pureContent = start.text->content;
            chapter->pureTitle = start.text->title;
            chapter->title = start.text->title;
        }
        start.title = chapter->showTitle();
        start.content = chapter->showContent();
        if (!start.content.isEmpty())
            start.lines = ReaderUtils::generateLines(start.title, start.content, highlightTalk, splitChTitle);
    }
    std::optional<Read3rdLayout::LayoutAsk> ask;
    {
        // Closing and taking happen under one lock, so an ask either arrives in time and is used
        // here or finds `closed` set and is dropped.
        const std::lock_guard lock(layout->mutex);
        layout->closed = true;
        ask = std::move(layout->ask);
    }
    // Without an ask the lines go back alone, and layoutPages() makes the columns.
    if (ask && !start.lines.isEmpty() && !stop->load(std::memory_order_relaxed)) {
        start.columns = ReaderUtils::paginate(
            start.lines, ask->theme, ask->column, ask->dark, [&stop] { return stop->load(std::memory_order_relaxed); });
        // Recorded only with columns to show for it, so that an empty layout is not later taken
        // for a finished one.
        if (!start.columns.isEmpty())
            start.laidOutFor = std::move(ask);
    }
    start.list = list.result(); // rethrows the read's error
    return start;
}

} // namespace

Read3rdLayout::Read3rdLayout(Reader3rdLogic &reader)
    : QObject(&reader)
    , m_reader(reader)
{
}

Read3rdLayout::~Read3rdLayout() = default;

void Read3rdLayout::clear()
{
    // A layout that began under the old number sees the difference when it ends and does not store
    // its pages. One started at 4 and finished at 5 still returns its pages to its caller, but the
    // cache stays empty for the new settings.
    ++m_generation;
    m_lineCache.clear();
    m_pageCache.clear();
}

void Read3rdLayout::close()
{
    // The workers hold the same flag and test it while they lay out. Nothing in this class lowers
    // it again.
    m_layoutsDropped->store(true, std::memory_order_relaxed);
}

QCoro::Task<ChapterList> Read3rdLayout::chapterList(std::shared_ptr<Book> book, int chapterIndex)
{
    // The pointer is copied, since readAhead() resets m_readAhead before it wakes those who wait.
    // Reads for another book object do not count.
    if (const std::shared_ptr<ReadAhead> reads = m_readAhead; reads && reads->book == book) {
        // The ask needs the chapter being read ahead, a book of type 0 and a view that has its
        // size; before that the column could not be worked out.
        if (reads->chapterIndex == chapterIndex && book->type == 0 && !m_reader.flip().size().isEmpty())
            askLayoutAhead(*reads->layout);
        co_await waitFor(reads);
        // Returned from a copy: a task moves from the object it is given, which would leave the
        // list empty for the layouts that wait on these reads after this one.
        ChapterList list = reads->list;
        co_return list;
    }
    co_return co_await BookOnRead::api_getChapters(book, false, m_reader.cancelToken());
}

ScreenTask Read3rdLayout::readAhead(Reader3rdLogic *reader, std::shared_ptr<Book> book, int chapterIndex)
{
    Read3rdLayout &layout = *reader->layout();
    const auto reads = std::make_shared<ReadAhead>();
    reads->book = book;
    reads->chapterIndex = chapterIndex;
    // Set before the first co_await, so a chapterList() call made during the reads waits for them
    // instead of starting its own.
    layout.m_readAhead = reads;
    // Dropped with a closed screen, the reads still end the layouts' waits.
    struct Wake {
        std::shared_ptr<ReadAhead> reads;
        ~Wake() { reads->done.finish(std::make_exception_ptr(std::runtime_error("the reader was closed"))); }
    } wake { reads };
    std::exception_ptr failure;
    try {
        // A cleaned text stored under other rules or another mode is dropped once the rules are
        // known; the text read ahead of them is checked against that.
        const QString ruleIds = BookProps::replaceRuleIds(*book);
        const QString mode = BookProps::opencc(*book);
        // A QCoro task starts when it is made, so the rules load alongside the reads below and are
        // waited for only when the text needs them.
        QCoro::Task<void> rules = BookOnRead::getEnabledRules(book);
        std::optional<StoredStart> stored;
        if (book->chapters.isEmpty()) {
            // Both settings are read here and passed along, and they are stored with the lines for
            // the later comparison.
            const bool highlightTalk = PrefsReadLayout::highlightTalk();
            const bool splitChTitle = PrefsReadLayout::splitChTitle();
            // The worker gets copies and shared pointers, so it does not reach into the book or
            // this layout, which may change or go while it runs.
            auto read = [pool = &ReaderWait::workers(), main = Dbm::_getShared().database(),
                            texts = Dbm::_getContentDbm().database(), bookUrl = book->bookUrl, chapterIndex,
                            highlightTalk, splitChTitle, layout = reads->layout, stop = layout.m_layoutsDropped] {
                return readStoredStart(
                    pool, main, texts, bookUrl, chapterIndex, highlightTalk, splitChTitle, layout, stop);
            };
            stored = co_await ReaderWait::onWorkerUnless(layout.m_layoutsDropped, std::move(read));
            if (!stored)
                co_return; // the reader was closed before the read started
            // Asked again because the list may have been filled while the worker was reading; a
            // second filling would double the chapters.
            if (book->chapters.isEmpty())
                for (const Chapter &c : stored->list)
                    book->chapters.append(std::make_shared<Chapter>(c));
            if (!stored->lines.isEmpty())
                layout.m_linesAhead = std::make_unique<LinesAhead>(
                    LinesAhead { book, stored->url, stored->title, stored->content, highlightTalk, splitChTitle,
                        std::move(stored->lines), std::move(stored->laidOutFor), std::move(stored->columns) });
        }
        reads->list = co_await BookOnRead::api_getChapters(book, false, reader->cancelToken());
        // The rules must be in before the text is filled, as it is cleaned by them.
        co_await std::move(rules);
        if (chapterIndex >= 0 && chapterIndex < reads->list.size()) {
            try {
                const std::shared_ptr<Chapter> chapter = reads->list[chapterIndex];
                // The worker took the chapter at this index from the stored list. If the final
                // list has another URL there, its text is not used and the chapter is read in the
                // usual way.
                if (stored && stored->textRead && stored->url == chapter->url) {
                    std::optional<ChapterContent> row = std::move(stored->text);
                    // The rule ids and mode were noted before the rules loaded. If either differs
                    // now, the cleaned text is cleared and the row is passed on with its raw
                    // content.
                    if (row && (ruleIds != BookProps::replaceRuleIds(*book) || mode != BookProps::opencc(*book))) {
                        row->pureContent.clear();
                        row->pureTitle.clear();
                    }
                    co_await BookOnRead::api_getChapterContentOf(book, chapter, std::move(row), true);
                } else {
                    co_await BookOnRead::api_getChapterContent(book, chapter, true);
                }
            } catch (const std::exception &e) {
                // The layout reads the text again and tells.
                qInfo().noquote() << "--> stored text: " + QString::fromUtf8(e.what());
            }
        }
    } catch (...) {
        // Kept rather than thrown on, so that it reaches the waiting layouts through `done`.
        failure = std::current_exception();
    }
    // A later call may have put its own reads here, and those must stay.
    if (layout.m_readAhead == reads)
        layout.m_readAhead.reset();
    // Comes last, when the list is filled and m_readAhead is cleared, because waiting tasks go on
    // from here.
    reads->done.finish(failure);
}

void Read3rdLayout::dropFarChapters(int chapterIndex, int firstReached, int lastReached)
{
    const auto chaptersIn = [&](int first, int last) {
        QSet<QString> urls;
        // Indexes before the first or after the last chapter give no chapter and are skipped, so
        // the ranges below need no clamping.
        for (int i = first; i <= last; ++i)
            if (const std::shared_ptr<Chapter> chapter = m_reader.chapterAt(i))
                urls.insert(chapter->url);
        return urls;
    };
    // The wider of the two ranges is kept at each end. If kKeptChapters were 2, chapter 10 with 7
    // to 11 reached would keep 7 to 12.
    const QSet<QString> laidOut = chaptersIn(
        std::min(firstReached, chapterIndex - kKeptChapters), std::max(lastReached, chapterIndex + kKeptChapters));
    const auto dropOthers = [&laidOut](auto &cache) {
        // erase() returns the next entry, so the loop does not step from an iterator that is no
        // longer valid.
        for (auto it = cache.begin(); it != cache.end();)
            it = laidOut.contains(it.key()) ? std::next(it) : cache.erase(it);
    };
    dropOthers(m_pageCache);
    dropOthers(m_lineCache);
    // Texts too: the content database gives them back when they are read again.
    const QSet<QString> texts = chaptersIn(chapterIndex - kKeptTexts, chapterIndex + kKeptTexts);
    for (const std::shared_ptr<Chapter> &chapter : std::as_const(m_reader.book()->chapters))
        if (!texts.contains(chapter->url) && !chapter->loading && (chapter->content || chapter->pureContent)) {
            // The two texts go but pureTitle stays, so the title shown for the chapter does not
            // change. A chapter that is still loading is left alone.
            chapter->content.reset();
            chapter->pureContent.reset();
        }
}

QCoro::Task<void> Read3rdLayout::cleanChapter(std::shared_ptr<Chapter> chapter)
{
    if (!chapter)
        co_return;
    // What is in memory goes before the wait for the database, so a layout that starts during the
    // removal does not find the old lines or pages.
    m_lineCache.remove(chapter->url);
    m_pageCache.remove(chapter->url);
    chapter->content.reset();
    chapter->pureTitle.reset();
    chapter->pureContent.reset();
    co_await Dbm::_getContentDbm().content()->remove(chapter->url, m_reader.book()->bookUrl);
}

QCoro::Task<ReaderPages> Read3rdLayout::paginateChapter(std::shared_ptr<Chapter> chapter)
{
    // A cached but empty list counts as missing, so a chapter that had no text is tried again.
    if (const ReaderPages cached = m_pageCache.value(chapter->url); cached && !cached->isEmpty())
        co_return cached;
    QPointer<Read3rdLayout> self(this);
    // Noted before the layout and compared after it, to notice a clear() in between.
    const int generation = m_generation;
    const QString content = chapter->showContent();
    const int count = int(m_reader.book()->chapters.size());
    // A chapter without text gives an empty list rather than a null pointer.
    ReaderPages pages = std::make_shared<const QList<ReaderPageData>>();
    if (!content.isEmpty()) {
        QList<ImageRef> images;
        if (m_reader.book()->type == 2)
            images = StringExt::extractImageUrls(content);
        // A book of type 2 whose chapter has no image addresses in it is laid out as text.
        if (m_reader.book()->type == 0 || (m_reader.book()->type == 2 && images.isEmpty())) {
            pages = co_await layoutPages(*chapter, int(chapter->index), int(m_reader.book()->totalChapterNum));
        } else {
            // Images and HTML are not split: one page stands for the whole chapter, and its range
            // ends at the full length of the content.
            ReaderPageData page;
            page.chUrl = chapter->url;
            page.chTitle = chapter->showTitle();
            page.chIdx = int(chapter->index);
            page.chTotal = count;
            page.pageTotal = 1;
            page.total = content.size();
            page.end = content.size();
            if (m_reader.book()->type == 2)
                page.imageColumns = std::make_shared<const QList<ImageRef>>(images);
            else
                page.htmlColumns = std::make_shared<const QStringList>(QStringList { content });
            pages = std::make_shared<const QList<ReaderPageData>>(QList<ReaderPageData> { page });
        }
    }
    // The caller still gets the pages, but they stay out of the cache if they belong to older
    // settings or a closed reader. `self` is tested first, as the other two are members.
    if (!self || generation != m_generation || m_reader.isClosed())
        co_return pages;
    m_pageCache.insert(chapter->url, pages);
    co_return pages;
}

void Read3rdLayout::askLayoutAhead(LayoutAhead &layout)
{
    LayoutAsk ask;
    ask.generation = m_generation;
    const ReaderTheme &theme = m_reader.themes()->theme();
    // A separate theme made from the document, because the worker reads it while the reader may
    // change its own.
    ask.theme = ReaderTheme::fromJson(theme.doc());
    ask.column = columnFrame(theme, calcContentSize()).column;
    ask.dark = GetExt::isDarkMode();
    const std::lock_guard lock(layout.mutex);
    // The ask is built before the lock is taken, so the worker waits for no more than this
    // hand-over. If it has already moved on, the ask is dropped and the columns are laid out
    // later.
    if (!layout.closed)
        layout.ask = std::move(ask);
}

QList<ReaderLine> Read3rdLayout::splitChapter(const Chapter &chapter)
{
    const auto it = m_lineCache.constFind(chapter.url);
    // Two lines or fewer are not trusted as a finished split and are made again.
    if (it != m_lineCache.cend() && it->size() > 2)
        return *it;
    const bool highlightTalk = PrefsReadLayout::highlightTalk();
    if (m_linesAhead && m_linesAhead->book == m_reader.book() && m_linesAhead->url == chapter.url) {
        // Taken out before the comparison, so the lines ahead get one try and a mismatch drops
        // them for good.
        LinesAhead ahead = std::move(*m_linesAhead);
        m_linesAhead.reset();
        // The text shown may have changed since the worker read it, for example through a
        // replacement rule, and then lines split from the old text would not fit.
        if (ahead.highlightTalk == highlightTalk && ahead.splitChTitle == PrefsReadLayout::splitChTitle()
            && ahead.title == chapter.showTitle() && ahead.content == chapter.showContent()) {
            // Columns are passed on only when the lines they were built from were accepted.
            if (ahead.laidOutFor)
                m_columnsAhead = std::make_unique<ColumnsAhead>(
                    ColumnsAhead { chapter.url, std::move(*ahead.laidOutFor), std::move(ahead.columns) });
            m_lineCache.insert(chapter.url, ahead.lines);
            return ahead.lines;
        }
    }
    QList<ReaderLine> lines = ReaderUtils::generateLines(chapter.showTitle(), chapter.showContent(), highlightTalk);
    m_lineCache.insert(chapter.url, lines);
    return lines;
}

// The chapter is a copy, because its text is measured again after the wait and dropFarChapters()
// may have emptied the shared one by then.
QCoro::Task<ReaderPages> Read3rdLayout::layoutPages(Chapter chapter, int chapterIndex, int chapterCount)
{
    const QSizeF size = calcContentSize();
    // Must come before m_columnsAhead is looked at below, since this call is what fills it.
    const QList<ReaderLine> lines = splitChapter(chapter);
    const ReaderTheme theme = m_reader.themes()->theme();
    // Lines are laid out at the width of one column; a page holds the frame's count of columns.
    const ColumnFrame frame = columnFrame(theme, size);
    const QSizeF column = frame.column;
    ReaderColumns columns;
    // Moved out whatever the outcome. Chapter, generation, column size, dark flag and theme must
    // all agree: a switch to dark mode after the ask is enough to have the columns laid out again.
    if (const std::unique_ptr<ColumnsAhead> ahead = std::move(m_columnsAhead); ahead && ahead->url == chapter.url
        && ahead->laidOutFor.generation == m_generation && ahead->laidOutFor.column == column
        && ahead->laidOutFor.dark == GetExt::isDarkMode() && ahead->laidOutFor.theme.doc() == theme.doc()) {
        columns = std::move(ahead->columns);
    } else if (const bool shown = chapterIndex == m_reader.book()->durChapterIndex;
               !shown || chapter.showContent().size() > offThreadChars.get()) {
        // A neighbour of the page shown is laid out on a worker, so it holds up no frame; the
        // chapter shown starts ahead of the neighbours queued there. A copy of the theme and the
        // dark flag: the worker reads no shared state.
        const ReaderTheme copy = ReaderTheme::fromJson(theme.doc());
        const bool dark = GetExt::isDarkMode();
        // Everything is captured by value, the stop flag included, so the worker does not depend
        // on this object still being there.
        auto work = [lines, copy, column, dark, stop = m_layoutsDropped] {
            return ReaderUtils::paginate(
                lines, copy, column, dark, [&stop] { return stop->load(std::memory_order_relaxed); });
        };
        std::optional<ReaderColumns> laidOut
            = co_await ReaderWait::onWorkerUnless(m_layoutsDropped, std::move(work), shown ? 1 : 0);
        // No result means that the reader was closed first. The columns stay empty and textPages()
        // then makes no pages.
        if (laidOut)
            columns = std::move(*laidOut);
    } else {
        columns = ReaderUtils::paginate(lines, theme, column);
    }
    co_return textPages(chapter, chapterIndex, chapterCount, columns, frame.count);
}

Read3rdLayout::ColumnFrame Read3rdLayout::columnFrame(const ReaderTheme &theme, QSizeF size)
{
    // One column as large as the content area. The layout, the ask for the worker and changeFlip()
    // all get the count or size from here, so they agree.
    if (m_reader.flip().mode() == FlipMode::scroll)
        return { 1, size };
    return { ReaderThemeExt::getColumns(theme, size), ReaderThemeExt::getColumnSize(theme, size) };
}

ReaderPages Read3rdLayout::textPages(
    const Chapter &chapter, int chapterIndex, int chapterCount, const ReaderColumns &columns, int columnsPerPage)
{
    // At least one, as the next line divides by it.
    const int k = std::max(1, columnsPerPage);
    // Rounded up: 5 columns at 2 a page give (5 + 1) / 2 = 3 pages, and no columns give none.
    const qsizetype pageCount = (columns.size() + k - 1) / k;
    const qsizetype total = chapter.showContent().size();
    QList<ReaderPageData> pages;
    pages.reserve(pageCount);
    qsizetype start = 0;
    qsizetype end = 0;
    for (qsizetype i = 0; i < pageCount; ++i) {
        ReaderColumns pageColumns;
        // A short last page is filled up with empty columns, so each page holds k of them. With 5
        // columns at 2 a page, the third page has column 4 and an empty one.
        for (qsizetype j = i * k; j < i * k + k; ++j)
            pageColumns.append(j < columns.size() ? columns[j] : QList<ReaderLine>());
        // If the first column is empty, the start of the page before is carried over.
        if (!pageColumns.constFirst().isEmpty())
            start = pageColumns.constFirst().constFirst().range.start;
        // Searched from the back, because the last columns may be the empty ones added above.
        for (auto it = pageColumns.crbegin(); it != pageColumns.crend(); ++it)
            if (!it->isEmpty()) {
                end = it->constLast().range.end;
                break;
            }
        ReaderPageData page;
        page.chUrl = chapter.url;
        page.chTitle = chapter.showTitle();
        page.chIdx = chapterIndex;
        page.pageIdx = int(i);
        page.chTotal = chapterCount;
        page.pageTotal = int(pageCount);
        page.start = start;
        page.end = end;
        // The length of the whole chapter text, against which the start and end of a page are
        // measured.
        page.total = total;
        page.columns = std::make_shared<const ReaderColumns>(std::move(pageColumns));
        pages.append(page);
    }
    return std::make_shared<const QList<ReaderPageData>>(std::move(pages));
}

QSizeF Read3rdLayout::calcContentSize()
{
    const Read3rdTheme &themes = *m_reader.themes();
    const QSizeF view = m_reader.flip().size();
    QMarginsF padding;
    try {
        padding = ReaderThemeExt::getGlobalPadding(m_reader.themes()->theme());
    } catch (const ReaderThemeError &) {
    }
    const double width = view.width() - padding.left() - padding.right();
    // A scrolling page keeps the full height, without vertical padding or bars taken off; the side
    // padding still counts.
    if (m_reader.flip().mode() == FlipMode::scroll)
        return { width, view.height() };
    // With a view 800 high, padding of 20 above and below and two bars of 30, the content gets 800
    // - 40 - 60 = 700.
    return { width,
        view.height() - padding.top() - padding.bottom() - themes.calcBarHeight(false, themes.barIsEmpty(false))
            - themes.calcBarHeight(true, themes.barIsEmpty(true)) };
}
