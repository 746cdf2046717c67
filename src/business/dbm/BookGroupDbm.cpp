/*
 * Reads and writes the rows of the book groups. Reads are plain selects; the writing methods pack
 * their database step into a lambda and hand it to write(), which runs it and then fires
 * GroupEvent. Those methods are not coroutines themselves, so each lambda must own copies of what
 * it uses: the arguments may be gone before the step runs.
 */
#include "business/dbm/BookGroupDbm.h"

#include "business/table/Tables.h"
#include "event/AppEvents.h"
#include "event/Event.h"

namespace {
const db::Table<BookGroup> &table()
{
    return tables::bookGroup();
}
db::ColumnRef idCol()
{
    return table().col(QStringLiteral("groupId"));
}
} // namespace

QCoro::Task<std::vector<BookGroup>> BookGroupDbm::gets(std::optional<bool> show)
{
    db::Query q;
    if (show)
        q.where = table().col(QStringLiteral("show")).eq(qint64(*show ? 1 : 0));
    co_return co_await db().select(table(), std::move(q));
}

QCoro::Task<std::optional<BookGroup>> BookGroupDbm::getById(qint64 groupId)
{
    auto rows = co_await db().select(table(), dbm::query(idCol().eq(groupId), {}, 1));
    if (rows.empty())
        co_return std::nullopt;
    co_return std::move(rows.front());
}

// A step that throws leaves through the co_await, so no GroupEvent follows it; a step that changes
// 0 rows still fires one.
QCoro::Task<qint64> BookGroupDbm::write(std::function<qint64(db::Connection &)> unit)
{
    const qint64 n = co_await db().run<qint64>(std::move(unit));
    Event::bus().fire(GroupEvent());
    co_return n;
}

QCoro::Task<qint64> BookGroupDbm::add(QString name, bool show)
{
    BookGroup g = BookGroup::empty();
    g.groupName = name;
    g.show = show;
    return write([values = tables::companion(g)](db::Connection &c) { return db::insertRow(c, values); });
}

QCoro::Task<qint64> BookGroupDbm::update(BookGroup group)
{
    return write([values = tables::companion(group), id = group.groupId](
                     db::Connection &c) { return db::updateRows(c, values, idCol().eq(id)); });
}

// The caller's group takes the new cover before the write and keeps it if the write fails. The
// lambda captures the id, not the reference, which may not outlive this call.
QCoro::Task<qint64> BookGroupDbm::changeCover(BookGroup &group, QString cover)
{
    group.cover = cover;
    db::Companion set = table().empty();
    set.set(QStringLiteral("cover"), cover);
    return write([set, id = group.groupId](db::Connection &c) { return db::updateRows(c, set, idCol().eq(id)); });
}

QCoro::Task<qint64> BookGroupDbm::removeGroups(std::vector<qint64> groupIds)
{
    std::vector<db::SqlValue> ids(groupIds.begin(), groupIds.end());
    // An empty list answers 0 without a DELETE; write() fires the event all the same.
    return write([ids](db::Connection &c) {
        return ids.empty() ? qint64(0) : db::deleteRows(c, table().def(), idCol().in(ids));
    });
}

QCoro::Task<qint64> BookGroupDbm::removeById(qint64 groupId)
{
    return write([groupId](db::Connection &c) { return db::deleteRows(c, table().def(), idCol().eq(groupId)); });
}
