#include "ui/library/MoreBookLogic.h"

#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "ui/library/ChangeSourceLogic.h"

MoreBookLogic::MoreBookLogic(QVariant argument, QString tag, QObject *parent)
    : ScreenController(parent)
    , m_group(argument.value<Searcher::GroupPtr>())
    , m_tag(std::move(tag))
{
}

MoreBookLogic *MoreBookLogic::fromRoute(int routeId)
{
    Router &router = Router::instance();
    return new MoreBookLogic(
        router.arguments(routeId), router.parameters(routeId).value(QStringLiteral("tag")).toString());
}

void MoreBookLogic::onReady()
{
    m_change = ControllerRegistry::instance().find<ChangeSourceLogic>(m_tag);
    if (m_change)
        m_updates = connect(&m_change->searcher(), &Searcher::updated, this, &MoreBookLogic::rebuild);
    rebuild();
}

void MoreBookLogic::onClose()
{
    disconnect(m_updates);
}

void MoreBookLogic::rebuild()
{
    if (m_group)
        m_books.sync(m_group->books);
    Q_EMIT changed();
}

QString MoreBookLogic::title() const
{
    return m_books.groupTitle();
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
    Router::instance().pop();
    if (change)
        change->change(book);
}
