/*
 * Searches one book's name over the stored sources and hands the picked book back as the route's
 * result. start() settles the book, loads the sources and records the stored books of that name as
 * tried before the search begins, so marks are right from the first results on. pick() opens a
 * group of several books or goes through change(), which pauses the search before it pops the
 * page.
 */
#include "ui/library/ChangeSourceLogic.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "router/RouteTable.h"
#include "router/Router.h"
#include "ui/library/RouteOpen.h"

#include <QJsonDocument>

namespace {

// Goes through JSON text because Book reads itself from ojson. An empty map, or text that does not
// parse to an object, gives a default Book instead of throwing.
Book bookOfArgument(const QVariant &argument)
{
    const QVariantMap map = argument.toMap();
    if (map.isEmpty())
        return {};
    const ojson json = ojson::parse(QJsonDocument::fromVariant(map).toJson().toStdString(), nullptr, false);
    return json.is_object() ? Book::fromJson(json) : Book();
}

} // namespace

ChangeSourceLogic::ChangeSourceLogic(const QVariant &argument, QObject *parent)
    : ResultLogic(bookOfArgument(argument).name, {}, {}, parent)
    , m_book(bookOfArgument(argument))
{
    m_tried.insert(m_book.bookUrl);
}

ScreenTask ChangeSourceLogic::start()
{
    if (m_book.bookUrl.isEmpty()) {
        if (const auto top = Router::instance().top(); top && R::baseName(top->name) == QLatin1String("/change")) {
            m_book = bookOfArgument(Router::instance().arguments(top->id));
            m_tried.insert(m_book.bookUrl);
        }
    }
    const QString name = m_book.name.trimmed();
    std::vector<BookSource> all = co_await Dbm::source()->gets();
    for (BookSource &s : all)
        m_sources.push_back(std::make_shared<BookSource>(std::move(s)));
    const std::vector<Book> stored = co_await Dbm::book()->getsBy(name);
    for (const Book &b : stored)
        m_tried.insert(b.bookUrl);
    co_await searcher().start(name, resultsCallback(), m_sources, m_book.author.trimmed());
    rebuild();
}

QString ChangeSourceLogic::mark(int tab, int row) const
{
    const auto book = bookAt(tab, row);
    return book ? markOf(*book) : QString();
}

QString ChangeSourceLogic::markOf(const Book &book) const
{
    // Tested first, because the book's own URL is in m_tried as well and would otherwise read as
    // tried.
    if (book.bookUrl == m_book.bookUrl)
        return QStringLiteral("current");
    return m_tried.contains(book.bookUrl) ? QStringLiteral("tried") : QString();
}

void ChangeSourceLogic::pick(int tab, int row)
{
    // Rows of tab 0 are single books; in the other tabs a group of one is picked directly.
    if (tab != 0) {
        const Searcher::GroupPtr group = (tab == 1 ? authors() : all())->groupAt(row);
        if (group && group->books.size() >= 2) {
            openRoute(QStringLiteral("/changeMore"), QVariant::fromValue(group));
            return;
        }
    }
    if (auto book = bookAt(tab, row))
        change(book);
}

void ChangeSourceLogic::change(std::shared_ptr<Book> book)
{
    m_tried.insert(book->bookUrl);
    searcher().pause();
    rebuild();
    if (book->bookUrl == m_book.bookUrl)
        Router::instance().pop();
    else
        Router::instance().pop(QVariant::fromValue(book));
}
