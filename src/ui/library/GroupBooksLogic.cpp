/*
 * Keeps a list model in step with one search group. follow() fills it at once and again on each
 * Searcher::updated until onClose() cuts the connection; the group is held by pointer, so books
 * added to it appear with the next rebuild.
 */
#include "ui/library/GroupBooksLogic.h"

#include "router/Router.h"

GroupBooksLogic::GroupBooksLogic(QVariant argument, QString tag, QObject *parent)
    : ScreenController(parent)
    , m_group(argument.value<Searcher::GroupPtr>())
    , m_tag(std::move(tag))
{
}

QVariant GroupBooksLogic::routeGroup(int routeId)
{
    return Router::instance().arguments(routeId);
}

QString GroupBooksLogic::routeTag(int routeId)
{
    return Router::instance().parameters(routeId).value(QStringLiteral("tag")).toString();
}

QString GroupBooksLogic::title() const
{
    return m_books.groupTitle();
}

void GroupBooksLogic::follow(Searcher *searcher)
{
    if (searcher)
        m_updates = connect(searcher, &Searcher::updated, this, &GroupBooksLogic::rebuild);
    rebuild();
}

void GroupBooksLogic::onClose()
{
    disconnect(m_updates);
}

void GroupBooksLogic::rebuild()
{
    // The title comes from the model, so it is read before the sync to signal only a real change.
    const QString before = title();
    if (m_group)
        m_books.sync(m_group->books);
    if (title() != before)
        Q_EMIT titleChanged();
}
