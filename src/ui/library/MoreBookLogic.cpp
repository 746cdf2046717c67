/*
 * Lists one group's books and passes marks and picks on to the change of source, which onReady()
 * finds by tag. That controller is held by a QPointer: once it is gone, marks are empty,
 * currentRow() gives -1 and a pick just pops this page.
 */
#include "ui/library/MoreBookLogic.h"

#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "ui/library/ChangeSourceLogic.h"

MoreBookLogic::MoreBookLogic(QVariant argument, QString tag, QObject *parent)
    : GroupBooksLogic(std::move(argument), std::move(tag), parent)
{
}

MoreBookLogic *MoreBookLogic::fromRoute(int routeId)
{
    return new MoreBookLogic(routeGroup(routeId), routeTag(routeId));
}

void MoreBookLogic::onReady()
{
    m_change = ControllerRegistry::instance().find<ChangeSourceLogic>(searchTag());
    follow(m_change ? &m_change->searcher() : nullptr);
}

QString MoreBookLogic::mark(int row) const
{
    const auto book = m_books.bookAt(row);
    return book && m_change ? m_change->markOf(*book) : QString();
}

int MoreBookLogic::currentRow() const
{
    if (!m_change)
        return -1;
    const auto &books = m_books.books();
    for (size_t i = 0; i < books.size(); ++i) {
        if (books[i]->bookUrl == m_change->book().bookUrl)
            return int(i);
    }
    return -1;
}

void MoreBookLogic::pick(int row)
{
    const auto book = m_books.bookAt(row);
    if (!book)
        return;
    // The change of source may go while this page closes: hold it first.
    const QPointer<ChangeSourceLogic> change = m_change;
    // This page has to go first: change() pops once more, and that second pop must take the change
    // of source's own route.
    Router::instance().pop();
    if (change)
        change->change(book);
}
