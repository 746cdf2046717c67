#include "business/dbm/Dbm.h"

#include "context/AppContext.h"
#include "platform/SecretStore.h"

#include "fs/Folder.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QLoggingCategory>
#include <QTimer>

// Both registries of one application context.
struct Dbm::Registry {
    SecretStore &secrets;
    std::unique_ptr<Dbm> shared;
    std::unique_ptr<Dbm> content;
    // A database's worker opens sealed values with the context's secret store, and a manager may
    // still hold the database when the context ends: its worker stops here, before the store goes.
    ~Registry()
    {
        for (std::unique_ptr<Dbm> *slot : { &shared, &content })
            if (*slot)
                (*slot)->db().closeNow();
    }
};

namespace {
Q_LOGGING_CATEGORY(lcDbm, "com.brevan.reader.db")

Dbm::Registry &registry()
{
    AppContext &c = AppContext::current();
    // The secret store is made first, so it outlives the databases that use it.
    return c.get<Dbm::Registry>([&c] {
        return std::unique_ptr<Dbm::Registry>(new Dbm::Registry { c.secrets(), {}, {} });
    });
}
std::unique_ptr<Dbm> &sharedSlot()
{
    return registry().shared;
}
std::unique_ptr<Dbm> &contentSlot()
{
    return registry().content;
}
} // namespace

db::SecretCodec Dbm::codecFor(SecretStore &store)
{
    db::SecretCodec codec;
    // A sealed value that cannot be opened (the key out of reach or changed, damaged text) is reported and
    // stays sealed in the record, so saving the record again writes it back unchanged
    // instead of replacing it by an empty value.
    codec.protect
        = [&store](const QString &plain) { return SecretStore::isProtected(plain) ? plain : store.protect(plain); };
    codec.unprotect = [&store](const QString &stored) {
        if (auto plain = store.unprotect(stored))
            return *plain;
        qCCritical(lcDbm) << "--> a protected value cannot be opened (the key out of reach or changed, or a damaged "
                             "value); it is kept sealed";
        return stored;
    };
    return codec;
}

Dbm::Dbm(std::optional<QString> path)
    : Dbm(std::move(path), codecFor(registry().secrets))
{
}

Dbm::Dbm(std::optional<QString> path, db::SecretCodec codec)
    : m_db(std::make_shared<ReaderDatabase>(std::move(path), std::move(codec)))
{
}

Dbm::~Dbm() = default;

std::shared_ptr<ChapterContentDbm> Dbm::content()
{
    return manager<ChapterContentDbm>();
}

#define READER_DBM_GETTER(getter, Type)                                                                                \
    std::shared_ptr<Type> Dbm::getter()                                                                                \
    {                                                                                                                  \
        return _getShared().manager<Type>();                                                                           \
    }
READER_DBM_MANAGERS(READER_DBM_GETTER)
#undef READER_DBM_GETTER

Dbm &AppContext::mainDbm()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<Dbm>();
    return *slot;
}

Dbm &AppContext::contentDbm()
{
    auto &slot = contentSlot();
    if (!slot)
        slot = std::make_unique<Dbm>(Folder::content().filePath(QStringLiteral("content.sqlite")));
    return *slot;
}

Dbm &Dbm::_getShared()
{
    return AppContext::current().mainDbm();
}

Dbm &Dbm::_getContentDbm()
{
    return AppContext::current().contentDbm();
}

void Dbm::closeAll()
{
    // Managers kept elsewhere hold the database object, not an open file.
    for (auto *slot : { &sharedSlot(), &contentSlot() }) {
        if (*slot) {
            (*slot)->db().closeNow();
            slot->reset();
        }
    }
}

QCoro::Task<void> Dbm::repair()
{
    try {
        co_await m_db->customStatement(QStringLiteral("pragma journal_mode = DELETE;"));
        co_await m_db->customStatement(QStringLiteral("VACUUM;"));
    } catch (const std::exception &) {
    }
    try {
        co_await m_db->close();
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> Dbm::repairAll(std::chrono::milliseconds settle)
{
    // Forgotten registries are destroyed only after the wait, from the event loop, never
    // while their own coroutines are still on the stack.
    std::vector<std::unique_ptr<Dbm>> retired;
    if (auto &slot = sharedSlot()) {
        co_await slot->repair();
        retired.push_back(std::move(slot));
    }
    if (auto &slot = contentSlot()) {
        co_await slot->repair();
        retired.push_back(std::move(slot));
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(settle);
    co_await timer;
    retired.clear();
}

namespace {
QCoro::Task<void> moveBetween(std::shared_ptr<ReaderDatabase> main,
    std::function<std::shared_ptr<ReaderDatabase>()> contentDb, Dbm::MoveProgress progress)
{
    const qint64 total = co_await main->countX(tables::chapterContent().def());
    if (total <= 0)
        co_return;
    if (progress.begin)
        progress.begin();
    std::shared_ptr<ReaderDatabase> content = contentDb();
    QObject *home = QCoreApplication::instance();
    auto onPage = progress.page;
    auto afterPage = progress.afterPage;
    std::function<void(db::Connection &)> unit = [main, total, home, onPage, afterPage](db::Connection &c) {
        for (qint64 offset = 0; offset < total; offset += Dbm::kMovePage) {
            // Pages are read on the main file's worker while this transaction holds the content file.
            const qint64 size = std::min(Dbm::kMovePage, total - offset);
            const auto rows = main->runBlocking<std::vector<ChapterContent>>([offset, size](db::Connection &m) {
                db::Query q;
                q.orderBy = QStringList { QStringLiteral("rowid") };
                q.limit = size;
                q.offset = offset;
                return tables::chapterContent().select(m, q);
            });
            for (const ChapterContent &row : rows)
                db::insertRow(c, tables::companion(row), db::InsertMode::insertOrIgnore);
            const qint64 moved = offset + size;
            if (afterPage)
                afterPage(moved);
            const double share = double(moved) / double(total);
            if (onPage && home)
                QMetaObject::invokeMethod(
                    home, [onPage, share] { onPage(share); }, Qt::QueuedConnection);
        }
    };
    co_await content->transaction<void>(std::move(unit));
    co_await main->remove(tables::chapterContent().def());
    co_await main->customStatement(QStringLiteral("VACUUM;"));
    if (progress.done)
        progress.done();
}
} // namespace

QCoro::Task<void> Dbm::moveContents(MoveProgress progress)
{
    // The content file opens only when there is something to move.
    return moveBetween(
        _getShared().database(), [] { return _getContentDbm().database(); }, std::move(progress));
}
