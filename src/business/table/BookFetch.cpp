#include "BookFetch.h"

#include "Tables.h"

namespace tables {

db::Cond bookFetchCondition(const BookFetch &f)
{
    const auto &t = book();
    db::Cond c;
    if (f.name && !f.name->isEmpty()) {
        const QString pattern = QLatin1Char('%') + *f.name + QLatin1Char('%');
        c = c && (t.col(QStringLiteral("name")).like(pattern) || t.col(QStringLiteral("author")).like(pattern));
    }
    if (!f.group || *f.group < 0) {
        if (!f.hiddenGroups.empty()) {
            std::vector<db::SqlValue> ids;
            for (qint64 g : f.hiddenGroups)
                ids.emplace_back(g);
            c = c && t.col(QStringLiteral("group")).notIn(ids);
        }
    } else {
        c = c && t.col(QStringLiteral("group")).eq(*f.group);
    }
    for (const char *w : f.wheres) {
        if (w && *w)
            c = c && db::Cond::fixed(w);
    }
    if (f.onShelf)
        c = c && t.col(QStringLiteral("order")).gt(qint64(0));
    if (f.hasRead)
        c = c && t.col(QStringLiteral("durChapterTime")).gt(qint64(0));
    if (c.empty())
        c = t.col(QStringLiteral("bookUrl")).isNotNull();
    return c;
}

QStringList bookFetchOrder(const BookFetch &f)
{
    const auto &t = book();
    if (!f.collation)
        return { t.col(QStringLiteral("durChapterTime")).desc(), t.col(QStringLiteral("lastCheckTime")).desc() };
    switch (*f.collation) {
    case Collation::readFirst:
        return { t.col(QStringLiteral("durChapterTime")).desc() };
    case Collation::updateFirst:
        return { t.col(QStringLiteral("lastCheckTime")).desc() };
    case Collation::name:
        return { t.col(QStringLiteral("name")).desc() };
    }
    return {};
}

qint64 pageOffset(qint64 current, qint64 size)
{
    if (current <= 1 || size <= 0)
        return 0;
    qint64 out = 0;
    if (__builtin_mul_overflow(size, current - 1, &out))
        return std::numeric_limits<qint64>::max();
    return out;
}

db::Query bookFetchQuery(const BookFetch &f)
{
    db::Query q;
    q.where = bookFetchCondition(f);
    q.orderBy = bookFetchOrder(f);
    q.limit = f.size;
    q.offset = pageOffset(f.current, f.size);
    return q;
}

} // namespace tables

namespace tables {

std::vector<Book> selectBooks(db::Connection &c, const std::optional<BookFetch> &fetch)
{
    return book().select(c, fetch ? bookFetchQuery(*fetch) : db::Query {});
}

qint64 countBooks(db::Connection &c, const std::optional<BookFetch> &fetch)
{
    return db::countRows(c, book().def(), fetch ? bookFetchCondition(*fetch) : db::Cond {});
}

} // namespace tables
