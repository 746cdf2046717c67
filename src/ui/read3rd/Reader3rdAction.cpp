// What the bars, panels, tap zones and keys ask of the reader: jumps, bookmarks, the shelf,
// refreshing, routes and the dark-mode switch.
#include "ui/read3rd/Reader3rdLogic.h"

#include "ui/read3rd/ReaderTimers.h"

#include "business/book/BookUtils.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookRemovalDbm.h"
#include "business/dbm/BookmarkDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/model/Bookmark.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Async.h"
#include "common/Tr.h"
#include "common/Version.h"
#include "core/RegExps.h"
#include "router/Router.h"
#include "ui/bookops/ChangeSource.h"
#include "ui/shelfops/BookShelfOps.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>

// Starts the jump and returns without waiting; whether a jump was made is not reported.
void Reader3rdLogic::toChapterAtProgress(int chapterIndex, double progress)
{
    jumpToProgress(chapterIndex, progress);
}

ScreenTask Reader3rdLogic::jumpToProgress(int chapterIndex, double progress)
{
    co_await toChapterAtProgress(chapterIndex, progress, false);
}

ScreenTask Reader3rdLogic::jumpTo(int chapterIndex, std::optional<int> pageIndex)
{
    co_await toChapterAt(chapterIndex, pageIndex);
}

// Jumps by placing the target in the slot next to the current page and then turning to it. The
// slots around the new page are filled properly once the page change reaches settle().
QCoro::Task<void> Reader3rdLogic::toChapterAt(int chapterIndex, std::optional<int> pageIndex)
{
    const std::optional<ReaderPageData> cur = pageAt(0);
    if (!cur || chapterIndex < 0)
        co_return;
    // Without a page number, being anywhere in the chapter counts as being there already.
    if (chapterIndex == cur->chIdx && (!pageIndex || *pageIndex == cur->pageIdx))
        co_return;
    const ReaderPageData target = getPageData(chapterIndex, pageIndex.value_or(0));
    // The direction follows the reading order: from page 3 to page 1 of the same chapter is
    // backwards and uses slot -1.
    const bool backwards
        = chapterIndex < cur->chIdx || (chapterIndex == cur->chIdx && pageIndex && *pageIndex < cur->pageIdx);
    setTile(backwards ? -1 : 1, target);
    FlipController &f = flip();
    // The permission was worked out for the neighbour that stood here before, so it is set again
    // for the target.
    if (backwards)
        f.setCanPrev(turnAllowed(*cur, target, true));
    else
        f.setCanNext(turnAllowed(*cur, target, false));
    f.refresh();
    if (backwards)
        f.jumpPrev();
    else
        f.jumpNext();
}

// Returns true only if it went on to the jump; a missing chapter, an unusable progress or already
// being there gives false.
QCoro::Task<bool> Reader3rdLogic::toChapterAtProgress(int chapterIndex, double progress, bool speech)
{
    const std::shared_ptr<Chapter> chapter = chapterAt(chapterIndex);
    const std::optional<ReaderPageData> cur = pageAt(0);
    if (!chapter || !cur)
        co_return false;
    QPointer<Reader3rdLogic> self(this);
    chapter->index = chapterIndex;
    const ReaderPages pages = co_await m_layout->paginateChapter(chapter);
    if (!self || !pages || pages->isEmpty())
        co_return false;
    // Counted on the text the pages were laid out from: the chapter may no longer hold its text (a
    // reloaded chapter list brings fresh chapters) while its pages stay cached.
    const ReaderPageData &first = pages->constFirst();
    const double spoken = double(first.chTitle.size() + first.total + 1);
    // The progress is a share of title plus text plus one. A title of 9 and a text of 990 make
    // 1000, so 0.25 looks for the page whose half-open range from start to end holds offset 250.
    const double scaled = spoken * progress;
    // NaN, infinite and negative values must go before the cast, since converting a double that
    // does not fit an integer is undefined.
    if (!std::isfinite(scaled) || scaled < 0)
        co_return false;
    const qsizetype offset = qsizetype(std::trunc(scaled));
    const auto found = std::find_if(pages->cbegin(), pages->cend(),
        [offset](const ReaderPageData &p) { return p.start <= offset && offset < p.end; });
    if (found == pages->cend())
        co_return false;
    // Read again because the reader may have turned a page while the chapter was laid out.
    const std::optional<ReaderPageData> now = pageAt(0);
    if (!now)
        co_return false;
    // Speech may also lag one page behind: with page 4 spoken and page 5 shown, the reader is not
    // pulled back.
    if (now->chIdx == chapterIndex && (*now == *found || (speech && now->pageIdx == found->pageIdx + 1)))
        co_return false;
    co_await toChapterAt(chapterIndex, found->pageIdx);
    co_return true;
}

void Reader3rdLogic::toNextChapter()
{
    // After the last chapter this asks for the index just past the end; getPageData() makes an end
    // page of it and turnAllowed() decides whether it can be reached.
    if (const std::optional<ReaderPageData> cur = pageAt(0))
        jumpTo(cur->chIdx + 1, 0);
}

void Reader3rdLogic::toPrevChapter()
{
    // From chapter 0 the index becomes -1, which toChapterAt() refuses, so nothing happens.
    if (const std::optional<ReaderPageData> cur = pageAt(0))
        jumpTo(cur->chIdx - 1, 0);
}

void Reader3rdLogic::toNextPage()
{
    toNeighbourPage(true);
}

void Reader3rdLogic::toPrevPage()
{
    toNeighbourPage(false);
}

bool Reader3rdLogic::turnsLikeText(const ReaderPageData &page) const
{
    // The cover, the back cover and a picture chapter laid out as text pages turn too.
    return isTextBook() || page.fabric != BookFabric::content
        || (page.state == ReaderPageState::normal && page.htmlList().isEmpty() && page.imageList().isEmpty());
}

// Text pages, or no page at all, go through the page turner; other pages are handed to
// m_pageScroll, which gets the page and the direction.
void Reader3rdLogic::toNeighbourPage(bool forward)
{
    const std::optional<ReaderPageData> cur = pageAt(0);
    if (!cur || turnsLikeText(*cur)) {
        if (forward)
            flip().next();
        else
            flip().prev();
        return;
    }
    m_pageScroll->turn(*cur, forward);
}

QCoro::Task<void> Reader3rdLogic::toggleShelf()
{
    QPointer<Reader3rdLogic> self(this);
    // Held locally so that the whole toggle works on one book, even if m_book changes during the
    // waits.
    const std::shared_ptr<Book> book = m_book;
    if (co_await Dbm::book()->inShelf(book->bookUrl))
        co_await Dbm::bookRemoval()->removeShelf2(book->bookUrl);
    else
        co_await Dbm::book()->add(*book);
    // Asked again after the change, so the flag shows what the database holds and not what was
    // intended.
    const bool inShelf = co_await Dbm::book()->inShelf(book->bookUrl);
    if (!self)
        co_return;
    m_inShelf = inShelf;
    notify();
}

// A web book loses only its current chapter's stored data. For other books all contents and
// chapter rows go, so the next layout has to build the chapter list anew; only this case can ask
// first.
QCoro::Task<void> Reader3rdLogic::refreshCurrentPage(bool showDialog)
{
    QPointer<Reader3rdLogic> self(this);
    const std::shared_ptr<Book> book = m_book;
    if (!BookOnRead::isWeb(*book)) {
        if (showDialog
            && !co_await askThrough(this, &Reader3rdLogic::confirmAsked,
                new ConfirmAsk(QStringLiteral("read-refresh-local"), Tr::text(QStringLiteral("common_prompt")),
                    Tr::text(QStringLiteral("read_refreshTips")))))
            co_return;
        co_await Dbm::_getContentDbm().content()->removeBook(book->bookUrl);
        co_await Dbm::chapter()->remove(book->bookUrl);
        // Emptied only now: a chapter list read from the rows before they went would fill it again.
        book->chapters.clear();
    } else if (self) {
        co_await m_layout->cleanChapter(curChapter());
    }
    if (self)
        rePaginate();
}
