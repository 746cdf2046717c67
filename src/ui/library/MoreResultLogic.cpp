/*
 * Lists one result group's books and sends row actions to the searcher of the results controller,
 * which onReady() finds by tag. While that controller lives, rows open through its searcher and
 * sources can be dropped; without it, rows go to BookExtra, source names are empty and dropping
 * does nothing.
 */
#include "ui/library/MoreResultLogic.h"

#include "common/Async.h"
#include "router/BookExtra.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"

MoreResultLogic::MoreResultLogic(QVariant argument, QString tag, QObject *parent)
    : GroupBooksLogic(std::move(argument), std::move(tag), parent)
{
}

MoreResultLogic *MoreResultLogic::fromRoute(int routeId)
{
    return new MoreResultLogic(routeGroup(routeId), routeTag(routeId));
}

void MoreResultLogic::onReady()
{
    // With an empty tag no lookup is made: m_result stays null and the list is filled once,
    // without following a search.
    if (!searchTag().isEmpty())
        m_result = ControllerRegistry::instance().find<ResultLogic>(searchTag());
    // Qt clears QPointers before destroyed goes out, so following() already reads false when that
    // signal is passed on.
    if (m_result) {
        Q_EMIT followingChanged();
        // The results page gone, rows open the reader.
        connect(m_result, &QObject::destroyed, this, &MoreResultLogic::followingChanged);
    }
    follow(m_result ? &m_result->searcher() : nullptr);
}

void MoreResultLogic::open(int row, bool cover)
{
    const auto book = m_books.bookAt(row);
    if (!book)
        return;
    if (!m_result) {
        Async::detach(BookExtra::toReadOrAction(*book));
        return;
    }
    Searcher &searcher = m_result->searcher();
    Async::detach(cover ? searcher.toRead(book) : searcher.toInfo(book));
}

void MoreResultLogic::openRow(int row)
{
    open(row, false);
}

void MoreResultLogic::openCover(int row)
{
    open(row, true);
}

QString MoreResultLogic::sourceName(int row) const
{
    const auto book = m_books.bookAt(row);
    return book && m_result ? book->originName : QString();
}

void MoreResultLogic::disableSource(int row)
{
    if (auto book = m_books.bookAt(row); book && m_result)
        dropSource(book, false);
}

void MoreResultLogic::deleteSource(int row)
{
    if (auto book = m_books.bookAt(row); book && m_result)
        dropSource(book, true);
}

// The book is taken by value so that the coroutine keeps it alive across the await. m_result is
// read without a test, so callers check it first.
ScreenTask MoreResultLogic::dropSource(std::shared_ptr<Book> book, bool remove)
{
    Searcher &searcher = m_result->searcher();
    if (remove)
        co_await searcher.deleteSource(book);
    else
        co_await searcher.disableSource(book);
}
