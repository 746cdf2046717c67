/*
 * Keeps downloaded images as files, with a map from URL to file name, expiry, ETag and last use
 * that is mirrored in a JSON file. A request first waits for that map to load, then answers from a
 * fresh file, or downloads, sending the stored ETag where it can. The map and the counters are
 * changed only by the manager's own methods, while worker threads get copies and hand back
 * results. Coroutines therefore check a QPointer after a wait before they touch members. Every
 * change ends in save(), which gathers changes into a delayed write.
 */
#include "business/network/DioCacheManager.h"

#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "context/Clock.h"
#include "fs/FsEntities.h"

#include "business/network/NM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>

namespace {

// A whole number from the record file; out-of-range values saturate (a bare cast of them is
// undefined), anything else reads as 0.
qint64 wholeNumber(const QJsonValue &v)
{
    const double d = v.toDouble();
    // std::clamp would pass a NaN through, and casting that to an integer is undefined.
    if (std::isnan(d))
        return 0;
    constexpr double limit = 9.2e18; // just inside qint64
    return qint64(std::clamp(d, -limit, limit));
}

} // namespace

DioCacheManager &DioCacheManager::instance()
{
    return AppContext::current().get<DioCacheManager>();
}

DioCacheManager::DioCacheManager(const QString &root)
    : m_service(std::make_unique<DioHttpFileService>())
    , m_root(root.isEmpty() ? defaultRoot() : root)
{
    // Runs a static function on copied arguments, so the worker thread never touches the manager's
    // members.
    m_loading = QtConcurrent::run(&DioCacheManager::readRecords, folder(), recordPath());
    m_writeTimer.setSingleShot(true);
    connect(&m_writeTimer, &QTimer::timeout, this, &DioCacheManager::startWrite);
}

DioCacheManager::~DioCacheManager()
{
    m_writeTimer.stop();
    // Both jobs are awaited before the final write, so an older write still running cannot land on
    // top of the newer record.
    m_loading.waitForFinished();
    m_writing.waitForFinished();
    // Without the loaded check, a map lacking the stored entries could replace the full record.
    // This write is synchronous because no event loop turn will follow for the object.
    if (m_dirty && m_loaded)
        writeRecords(m_root, recordPath(), recordBytes());
}

QString DioCacheManager::defaultRoot()
{
    // The app's own cache folder: the system temporary folder is shared by every user.
    if (!FsEntities::cache().isEmpty())
        return FsEntities::cache();
    // This location is shared between applications, hence the sub-folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
        + FsEntities::kDataFolderName;
}

QDateTime DioCacheManager::now() const
{
    // Freshness, last use and the stale limit are all measured against this one clock.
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

DioCacheManager::Records DioCacheManager::readRecords(const QString &folder, const QString &recordPath)
{
    // Downloads cut short by an earlier run.
    QDir dir(folder);
    // No running download can lose its file here: getSingleFile waits for this load to end before
    // it starts one.
    for (const QString &part : dir.entryList({ QStringLiteral("*.part") }, QDir::Files))
        dir.remove(part);
    Records out;
    QFile f(recordPath);
    // A missing record is an empty cache, and so is one that does not parse, since it yields an
    // empty object below.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QJsonObject all = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        Record r;
        r.relativePath = o.value(QStringLiteral("relativePath")).toString();
        // Only plain file names inside the cache folder are trusted.
        if (r.relativePath.isEmpty() || r.relativePath.contains(QLatin1Char('/'))
            || r.relativePath.contains(QLatin1Char('\\')) || r.relativePath.startsWith(QLatin1Char('.')))
            continue;
        r.validTill = QDateTime::fromMSecsSinceEpoch(wholeNumber(o.value(QStringLiteral("validTill"))));
        r.eTag = o.value(QStringLiteral("eTag")).toString();
        r.touched = QDateTime::fromMSecsSinceEpoch(wholeNumber(o.value(QStringLiteral("touched"))));
        r.length = wholeNumber(o.value(QStringLiteral("length")));
        out.insert(it.key(), r);
    }
    return out;
}

void DioCacheManager::adopt(const Records &loaded)
{
    // Several coroutines and waitLoaded() can each arrive with the same result. Taking it in twice
    // would bring back entries that were removed in between.
    if (m_loaded)
        return;
    m_loaded = true;
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        if (!m_records.contains(it.key()))
            m_records.insert(it.key(), it.value());
}

QCoro::Task<void> DioCacheManager::loaded()
{
    if (m_loaded)
        co_return;
    // The manager may be destroyed during the wait, so the future is copied to a local and members
    // are used again only after the check.
    QPointer<DioCacheManager> self(this);
    const QFuture<Records> loading = m_loading;
    const Records records = co_await loading;
    if (!self)
        throw DioFetchError(QStringLiteral("the image cache was closed"), 0, RequestErrorKind::cancel);
    adopt(records);
}

void DioCacheManager::waitLoaded()
{
    // Blocks the calling thread until the worker is done. A coroutine still waiting in loaded()
    // then finds the map adopted and changes nothing.
    if (!m_loaded)
        adopt(m_loading.result());
}

QByteArray DioCacheManager::recordBytes() const
{
    // Serialised on the caller's thread, so the worker receives finished bytes and the map can
    // change while they are written.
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
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

void DioCacheManager::writeRecords(const QString &root, const QString &recordPath, const QByteArray &bytes)
{
    QDir().mkpath(root);
    // A failed write keeps the last record (and is logged); the next change writes again.
    CheckedSaveFile::writeWhole(recordPath, bytes);
}

void DioCacheManager::save()
{
    m_dirty = true;
    // A running timer is not restarted, so the delay counts from the first change and a steady
    // stream of cache hits cannot put the write off. During a write, the continuation in
    // startWrite() sets the timer.
    if (!m_writeTimer.isActive() && !m_writing.isRunning())
        m_writeTimer.start(writeDelay.get());
}

void DioCacheManager::startWrite()
{
    if (!m_dirty || !m_loaded || m_writing.isRunning())
        return;
    // Cleared before the bytes are taken; a change made during the write sets it again and so gets
    // a write of its own.
    m_dirty = false;
    ++m_recordWrites;
    m_writing = QtConcurrent::run(&DioCacheManager::writeRecords, m_root, recordPath(), recordBytes());
    // Changes made during the write are written after it.
    m_writing.then(this, [this] {
        if (m_dirty && !m_writeTimer.isActive())
            m_writeTimer.start(writeDelay.get());
    });
}

QCoro::Task<void> DioCacheManager::flush()
{
    QPointer<DioCacheManager> self(this);
    co_await loaded();
    // A running write has to end first, because startWrite() does nothing while one is active.
    const QFuture<void> before = m_writing;
    co_await before;
    if (!self)
        co_return;
    // The pending change is written right here, so the timer's later write is not needed.
    m_writeTimer.stop();
    startWrite();
    const QFuture<void> writing = m_writing;
    co_await writing;
}

void DioCacheManager::evict()
{
    // Two passes: first drop objects that are too old or whose file has vanished, then, if there
    // are still too many, the least recently used.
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
    // Pairs sort by last use first and by URL on a tie. With 203 objects left, the first three go.
    std::sort(order.begin(), order.end());
    for (int i = 0; i < order.size() && m_records.size() > kMaxObjects; ++i) {
        QFile::remove(folder() + QLatin1Char('/') + m_records.value(order.at(i).second).relativePath);
        m_records.remove(order.at(i).second);
    }
}

QString DioCacheManager::cachedFile(const QString &url)
{
    // May block until the record is loaded. Expiry is not looked at, which is what lets
    // getSingleFile use this to find a stale file.
    waitLoaded();
    const auto it = m_records.constFind(url);
    if (it == m_records.constEnd())
        return QString();
    const QString path = folder() + QLatin1Char('/') + it->relativePath;
    return QFileInfo::exists(path) ? path : QString();
}

void DioCacheManager::removeFile(const QString &url)
{
    waitLoaded();
    const auto it = m_records.constFind(url);
    if (it == m_records.constEnd())
        return;
    QFile::remove(folder() + QLatin1Char('/') + it->relativePath);
    m_records.remove(url);
    save();
}

void DioCacheManager::emptyCache()
{
    waitLoaded();
    // Goes by the record, so a file in the folder that no entry names is left in place.
    for (const Record &r : std::as_const(m_records))
        QFile::remove(folder() + QLatin1Char('/') + r.relativePath);
    m_records.clear();
    save();
}

bool DioCacheManager::Waiters::resumeOne(QObject *context)
{
    if (handles.empty())
        return false;
    // Taken off the queue before the resume is posted, so one handle cannot be resumed twice.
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
    // The mark goes before the waiters wake, since they test it again in their loop. The first to
    // run either finds a fresh file or becomes the next downloader, and the others then wait for
    // it.
    m_inFlight.remove(url);
    auto it = m_urlWaiters.find(url);
    if (it != m_urlWaiters.end()) {
        // Moved out of the map first, so a request that starts waiting later gets a new queue.
        Waiters w = std::move(*it);
        m_urlWaiters.erase(it);
        w.resumeAll(this);
    }
}

QCoro::Task<QString> DioCacheManager::getSingleFile(QString url, QMap<QString, QString> headers)
{
    QPointer<DioCacheManager> self(this);
    co_await loaded();
    // One download per URL: later asks wait for the first.
    while (m_inFlight.contains(url))
        co_await m_urlWaiters[url].wait();
    // This iterator is not used past the download below, because the map can change during that
    // wait.
    auto it = m_records.find(url);
    if (it != m_records.end() && it->validTill > now()) {
        const QString path = folder() + QLatin1Char('/') + it->relativePath;
        if (QFileInfo::exists(path)) {
            // Moves the object to the end of the eviction order.
            it->touched = now();
            save();
            co_return path;
        }
    }
    // A stale file with an ETag is revalidated rather than fetched again.
    if (it != m_records.end() && it->eTag != QLatin1String("-1") && !it->eTag.isEmpty() && !cachedFile(url).isEmpty()) {
        // The file must still exist, or a 304 answer would leave nothing to return. An
        // If-None-Match given by the caller is kept, however its letters are cased.
        bool given = false;
        for (auto h = headers.cbegin(); h != headers.cend(); ++h)
            given = given || h.key().compare(QLatin1String("If-None-Match"), Qt::CaseInsensitive) == 0;
        if (!given)
            headers.insert(QStringLiteral("If-None-Match"), it->eTag);
    }
    // Nothing suspends between the loop above and this line, so two requests cannot both pass for
    // one URL.
    m_inFlight.insert(url);
    QString path;
    try {
        path = co_await download(url, headers);
    } catch (const std::exception &e) {
        // With the manager gone there is no waiter list or record to consult, so the error just
        // goes on to the caller.
        if (!self)
            throw;
        endFetch(url);
        // The old expiry stays untouched, so the next request tries the download again.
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
    // A new name for each download means an incoming body never overwrites the file the record
    // still points to.
    const QString stem = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString part = folder() + QLatin1Char('/') + stem + QStringLiteral(".part");
    DioGetResponse response;
    try {
        response = co_await m_service->get(url, headers, part);
    } catch (...) {
        // The path is a local copy, so the partial file can be removed even when the manager no
        // longer exists.
        QFile::remove(part);
        if (self)
            releaseSlot();
        throw;
    }
    if (!self) {
        QFile::remove(part);
        throw DioFetchError(QStringLiteral("the image cache was closed"), 0, RequestErrorKind::cancel);
    }
    // The slot covers only the transfer. The woken waiter runs from the event loop, not in the
    // middle of the steps below.
    releaseSlot();

    if (response.statusCode == 304) {
        // Not modified: the cached file stays, fresh again.
        auto it = m_records.find(url);
        // The entry or its file may have been removed while the request was under way, and a 304
        // carries no body to replace it.
        const QString kept = cachedFile(url);
        if (it == m_records.end() || kept.isEmpty())
            throw DioFetchError(QStringLiteral("Http status error [304]"), 304);
        it->validTill = response.validTill();
        it->touched = now();
        save();
        co_return kept;
    }
    // Looked up after the transfer, so it names the file that is current now and not the one from
    // before the wait.
    const QString previous = m_records.contains(url) ? m_records.value(url).relativePath : QString();
    const QString name = stem + response.fileExtension();
    // QFile::rename does not overwrite, so an existing target has to go first.
    QFile::remove(folder() + QLatin1Char('/') + name);
    if (!QFile::rename(part, folder() + QLatin1Char('/') + name)) {
        QFile::remove(part);
        throw DioFetchError(QStringLiteral("cannot write the image file: ") + name, 0, RequestErrorKind::writeFailed);
    }
    // The old file goes only after the new one is in place; if the rename fails, getSingleFile can
    // still fall back to it.
    if (!previous.isEmpty() && previous != name)
        QFile::remove(folder() + QLatin1Char('/') + previous);
    Record r;
    r.relativePath = name;
    r.validTill = response.validTill();
    r.eTag = response.eTag();
    r.touched = now();
    r.length = response.bodyLength;
    m_records.insert(url, r);
    // Runs after the insert so that the new object counts: a full cache reaches 201 and is cut
    // back to 200. Its last use is now, which puts it at the end of the eviction order.
    evict();
    save();
    co_return folder() + QLatin1Char('/') + name;
}
