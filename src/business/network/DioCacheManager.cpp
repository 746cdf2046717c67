#include "DioCacheManager.h"

#include "AppContext.h"
#include "Clock.h"
#include "FsEntities.h"

#include "NM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

DioCacheManager &DioCacheManager::instance()
{
    return AppContext::current().get<DioCacheManager>();
}

DioCacheManager::DioCacheManager(const QString &root)
    : m_client(std::make_unique<QNetworkAccessManager>())
    , m_service(std::make_unique<DioHttpFileService>(m_client.get()))
    , m_root(root.isEmpty() ? defaultRoot() : root)
{
    load();
}

DioCacheManager::~DioCacheManager() = default;

QString DioCacheManager::defaultRoot()
{
    // The app's own cache folder: the system temporary folder is shared by every user.
    if (!FsEntities::cache.isEmpty())
        return FsEntities::cache;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
        + FsEntities::kDataFolderName;
}

QDateTime DioCacheManager::now() const
{
    return AppContext::current().clock().now();
}

QString DioCacheManager::folder() const
{
    return m_root + QLatin1Char('/') + kCacheKey;
}

QString DioCacheManager::recordPath() const
{
    return m_root + QLatin1Char('/') + kCacheKey + QStringLiteral(".json");
}

void DioCacheManager::load()
{
    // Downloads cut short by an earlier run.
    QDir dir(folder());
    for (const QString &part : dir.entryList({ QStringLiteral("*.part") }, QDir::Files))
        dir.remove(part);
    QFile f(recordPath());
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QJsonObject all = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        Record r;
        r.relativePath = o.value(QStringLiteral("relativePath")).toString();
        // Only plain file names inside the cache folder are trusted.
        if (r.relativePath.isEmpty() || r.relativePath.contains(QLatin1Char('/'))
            || r.relativePath.startsWith(QLatin1Char('.')))
            continue;
        r.validTill = QDateTime::fromMSecsSinceEpoch(qint64(o.value(QStringLiteral("validTill")).toDouble()));
        r.eTag = o.value(QStringLiteral("eTag")).toString();
        r.touched = QDateTime::fromMSecsSinceEpoch(qint64(o.value(QStringLiteral("touched")).toDouble()));
        r.length = qint64(o.value(QStringLiteral("length")).toDouble());
        m_records.insert(it.key(), r);
    }
}

void DioCacheManager::save()
{
    QJsonObject all;
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        QJsonObject o;
        o.insert(QStringLiteral("relativePath"), it->relativePath);
        o.insert(QStringLiteral("validTill"), double(it->validTill.toMSecsSinceEpoch()));
        o.insert(QStringLiteral("eTag"), it->eTag);
        o.insert(QStringLiteral("touched"), double(it->touched.toMSecsSinceEpoch()));
        o.insert(QStringLiteral("length"), double(it->length));
        all.insert(it.key(), o);
    }
    QDir().mkpath(m_root);
    QSaveFile f(recordPath());
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
        f.commit();
    }
}

void DioCacheManager::evict()
{
    const QDateTime limit = now().addDays(-kStaleDays);
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (it->touched < limit || !QFileInfo::exists(folder() + QLatin1Char('/') + it->relativePath)) {
            QFile::remove(folder() + QLatin1Char('/') + it->relativePath);
            it = m_records.erase(it);
        } else {
            ++it;
        }
    }
    if (m_records.size() <= kMaxObjects)
        return;
    QList<QPair<QDateTime, QString>> order;
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        order.append({ it->touched, it.key() });
    std::sort(order.begin(), order.end());
    for (int i = 0; i < order.size() && m_records.size() > kMaxObjects; ++i) {
        QFile::remove(folder() + QLatin1Char('/') + m_records.value(order.at(i).second).relativePath);
        m_records.remove(order.at(i).second);
    }
}

QString DioCacheManager::cachedFile(const QString &url) const
{
    const auto it = m_records.constFind(url);
    if (it == m_records.constEnd())
        return QString();
    const QString path = folder() + QLatin1Char('/') + it->relativePath;
    return QFileInfo::exists(path) ? path : QString();
}

void DioCacheManager::removeFile(const QString &url)
{
    const auto it = m_records.constFind(url);
    if (it == m_records.constEnd())
        return;
    QFile::remove(folder() + QLatin1Char('/') + it->relativePath);
    m_records.remove(url);
    save();
}

void DioCacheManager::emptyCache()
{
    for (const Record &r : std::as_const(m_records))
        QFile::remove(folder() + QLatin1Char('/') + r.relativePath);
    m_records.clear();
    save();
}

bool DioCacheManager::Waiters::resumeOne(QObject *context)
{
    if (handles.empty())
        return false;
    const std::coroutine_handle<> h = handles.front();
    handles.pop_front();
    QMetaObject::invokeMethod(
        context, [h] { h.resume(); }, Qt::QueuedConnection);
    return true;
}

void DioCacheManager::Waiters::resumeAll(QObject *context)
{
    while (resumeOne(context)) { }
}

void DioCacheManager::releaseSlot()
{
    // The slot passes straight to the next waiter.
    if (!m_slotWaiters.resumeOne(this))
        --m_running;
}

void DioCacheManager::endFetch(const QString &url)
{
    m_inFlight.remove(url);
    auto it = m_urlWaiters.find(url);
    if (it != m_urlWaiters.end()) {
        Waiters w = std::move(*it);
        m_urlWaiters.erase(it);
        w.resumeAll(this);
    }
}

QCoro::Task<QString> DioCacheManager::getSingleFile(QString url, QMap<QString, QString> headers)
{
    QPointer<DioCacheManager> self(this);
    // One download per URL: later asks wait for the first.
    while (m_inFlight.contains(url))
        co_await m_urlWaiters[url].wait();
    auto it = m_records.find(url);
    if (it != m_records.end() && it->validTill > now()) {
        const QString path = folder() + QLatin1Char('/') + it->relativePath;
        if (QFileInfo::exists(path)) {
            it->touched = now();
            save();
            co_return path;
        }
    }
    // A stale file with an ETag is revalidated rather than fetched again.
    if (it != m_records.end() && it->eTag != QLatin1String("-1") && !it->eTag.isEmpty() && !cachedFile(url).isEmpty()) {
        bool given = false;
        for (auto h = headers.cbegin(); h != headers.cend(); ++h)
            given = given || h.key().compare(QLatin1String("If-None-Match"), Qt::CaseInsensitive) == 0;
        if (!given)
            headers.insert(QStringLiteral("If-None-Match"), it->eTag);
    }
    m_inFlight.insert(url);
    QString path;
    try {
        path = co_await download(url, headers);
    } catch (const std::exception &e) {
        if (!self)
            throw;
        endFetch(url);
        const QString stale = cachedFile(url);
        if (!stale.isEmpty()) {
            NM::print(
                QStringLiteral("DioCacheManager: refresh failed, stale file used: ") + QString::fromUtf8(e.what()));
            co_return stale;
        }
        throw;
    }
    if (self)
        endFetch(url);
    co_return path;
}

QCoro::Task<QString> DioCacheManager::download(QString url, QMap<QString, QString> headers)
{
    QPointer<DioCacheManager> self(this);
    if (m_running >= m_service->concurrentFetches)
        co_await m_slotWaiters.wait(); // woken holding a freed slot
    else
        ++m_running;
    m_peak = std::max(m_peak, m_running);
    QDir().mkpath(folder());
    const QString stem = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString part = folder() + QLatin1Char('/') + stem + QStringLiteral(".part");
    DioGetResponse response;
    try {
        response = co_await m_service->get(url, headers, part);
    } catch (...) {
        QFile::remove(part);
        if (self)
            releaseSlot();
        throw;
    }
    if (!self) {
        QFile::remove(part);
        throw DioFetchError(QStringLiteral("the image cache was closed"));
    }
    releaseSlot();

    if (response.statusCode == 304) {
        // Not modified: the cached file stays, fresh again.
        auto it = m_records.find(url);
        const QString kept = cachedFile(url);
        if (it == m_records.end() || kept.isEmpty())
            throw DioFetchError(QStringLiteral("Http status error [304]"), 304);
        it->validTill = response.validTill();
        it->touched = now();
        save();
        co_return kept;
    }
    const QString previous = m_records.contains(url) ? m_records.value(url).relativePath : QString();
    const QString name = stem + response.fileExtension();
    QFile::remove(folder() + QLatin1Char('/') + name);
    if (!QFile::rename(part, folder() + QLatin1Char('/') + name)) {
        QFile::remove(part);
        throw DioFetchError(QStringLiteral("cannot write the image file: ") + name);
    }
    if (!previous.isEmpty() && previous != name)
        QFile::remove(folder() + QLatin1Char('/') + previous);
    Record r;
    r.relativePath = name;
    r.validTill = response.validTill();
    r.eTag = response.eTag();
    r.touched = now();
    r.length = response.bodyLength;
    m_records.insert(url, r);
    evict();
    save();
    co_return folder() + QLatin1Char('/') + name;
}
