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
    const QString api = nameOf(provider.api);
    if (!(co_await get(api)))
        co_return co_await db().insert(tables::companion(provider));
    co_return co_await db().update(tables::companion(provider), apiCol().eq(api));
}
