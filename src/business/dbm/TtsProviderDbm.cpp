/*
 * Keeps the settings of the speech engines, one kind to a row, matched by the api column. update
 * finds out by itself whether to insert or rewrite, so a caller need not call get first.
 */
#include "business/dbm/TtsProviderDbm.h"

namespace {
const db::Table<TtsProvider> &table()
{
    return tables::ttsProvider();
}
db::ColumnRef apiCol()
{
    return table().col(QStringLiteral("api"));
}
} // namespace

QCoro::Task<std::vector<TtsProvider>> TtsProviderDbm::gets()
{
    return db().select(table(), query({}, { QStringLiteral("rowid") }));
}

QCoro::Task<std::optional<TtsProvider>> TtsProviderDbm::get(QString api)
{
    return db().run<std::optional<TtsProvider>>(
        [api](db::Connection &c) { return table().selectOne(c, apiCol().eq(api)); });
}

QCoro::Task<qint64> TtsProviderDbm::update(TtsProvider provider)
{
    // The column is compared with the kind's name as text, the same form get takes as its
    // argument.
    const QString api = nameOf(provider.api);
    // The look-up and the write are one unit: two saves at once must not both insert.
    std::function<qint64(db::Connection &)> unit = [api, provider](db::Connection &c) {
        if (!table().selectOne(c, apiCol().eq(api)))
            return db::insertRow(c, tables::companion(provider));
        return db::updateRows(c, tables::companion(provider), apiCol().eq(api));
    };
    co_return co_await db().run<qint64>(std::move(unit));
}
