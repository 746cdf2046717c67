#include "ui/library/MoreResultLogic.h"

#include "common/Async.h"
#include "router/BookExtra.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"

MoreResultLogic::MoreResultLogic(QVariant argument, QString tag, QObject *parent)
    : ScreenController(parent)
    , m_group(argument.value<Searcher::GroupPtr>())
    , m_tag(std::move(tag))
{
}

MoreResultLogic *MoreResultLogic::fromRoute(int routeId)
{
    Router &router = Router::instance();
    auto *logic = new MoreResultLogic(
        router.arguments(routeId), router.parameters(routeId).value(QStringLiteral("tag")).toString());
    return logic;
}

void MoreResultLogic::onReady()
{
    if (!m_tag.isEmpty())
        m_result = ControllerRegistry::instance().find<ResultLogic>(m_tag);
    if (m_result)
        m_updates = connect(&m_result->searcher(), &Searcher::updated, this, &MoreResultLogic::rebuild);
    rebuild();
}

void MoreResultLogic::onClose()
{
    disconnect(m_updates);
}

void MoreResultLogic::rebuild()
{
    if (m_group)
        m_books.sync(m_group->books);
    Q_EMIT changed();
}

QString MoreResultLogic::title() const
{
    return m_books.groupTitle();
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

ScreenTask MoreResultLogic::dropSource(std::shared_ptr<Book> book, bool remove)
{
    Searcher &searcher = m_result->searcher();
    if (remove)
        co_await searcher.deleteSource(book);
    else
        co_await searcher.disableSource(book);
}
