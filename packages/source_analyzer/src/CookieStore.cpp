/*
 * Keeps the cookies of an application context in a text file and hands its jar to requests. The
 * jar sits in a slot behind a lock and is built either at once by setupSync or, after
 * setUpOnFirstUse, by the first cookieJar call. Without either, cookieJar gives null and
 * addCookies does nothing. The jar reads its file when constructed and rewrites it whole after a
 * change.
 */
#include "CookieStore.h"

#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QStandardPaths>

#include <mutex>
#include <stdexcept>

namespace {
constexpr auto kFileName = "cookies.txt";

// The jar of one application context.
struct JarSlot {
    // Guards the flag and the pointer of this slot, not the cookies inside the jar.
    std::mutex lock;
    bool onFirstUse = false;
    std::unique_ptr<PersistentCookieJar> jar;
};
JarSlot &jarSlot()
{
    return AppContext::current().get<JarSlot>();
}

std::unique_ptr<PersistentCookieJar> buildJar()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = documents + QStringLiteral("/com.brevan.reader/.cookies");
    // An existing folder is used as it is. Otherwise the older folder is moved here with its
    // cookies, and only if there is none is an empty one created.
    if (!QFileInfo(folder).isDir()) {
        const QString older = documents + QStringLiteral("/.cookies");
        if (QFileInfo(older).isDir()) {
            if (!QDir().rename(older, folder))
                throw std::runtime_error(QString("cannot move " + older + " to " + folder).toStdString());
        } else if (!QDir().mkpath(folder)) {
            throw std::runtime_error(QString("cannot create " + folder).toStdString());
        }
    }
    auto jar = std::make_unique<PersistentCookieJar>(folder);
    // Built by a worker's request, it still belongs to the application's thread, as its context.
    if (QCoreApplication *app = QCoreApplication::instance(); app && jar->thread() != app->thread())
        jar->moveToThread(app->thread());
    return jar;
}
} // namespace

PersistentCookieJar::PersistentCookieJar(QString folder, QObject *parent)
    : QNetworkCookieJar(parent)
    , m_folder(std::move(folder))
{
    load();
}

QString PersistentCookieJar::filePath() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(kFileName);
}

void PersistentCookieJar::load()
{
    QFile f(filePath());
    // No file, as on the first run, simply leaves the jar empty.
    if (!f.open(QIODevice::ReadOnly))
        return;
    QList<QNetworkCookie> list;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty())
            continue;
        for (const QNetworkCookie &c : QNetworkCookie::parseCookies(line)) {
            // Expired cookies are dropped while reading; session cookies have no date and are
            // kept.
            if (c.isSessionCookie() || c.expirationDate() > now)
                list.append(c);
        }
    }
    // Fills the jar without passing through the overrides below, so loading does not write the
    // file.
    setAllCookies(list);
}

void PersistentCookieJar::persist()
{
    // While frozen, changes stay in memory only.
    if (m_frozen)
        return;
    QDir().mkpath(m_folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QByteArray text;
    for (const QNetworkCookie &c : allCookies()) {
        if (!c.isSessionCookie() && c.expirationDate() <= now)
            continue;
        // The full form keeps domain, path and expiry, which load needs to restore the cookie. One
        // cookie per line.
        text += c.toRawForm(QNetworkCookie::Full);
        text += '\n';
    }
    // A failed write keeps the last file (and is logged); the next change writes again.
    CheckedSaveFile::writeWhole(filePath(), text);
}

bool PersistentCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    const bool changed = QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
    if (changed)
        persist();
    return changed;
}

bool PersistentCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    const bool r = QNetworkCookieJar::deleteCookie(cookie);
    if (r)
        persist();
    return r;
}

bool PersistentCookieJar::insertCookie(const QNetworkCookie &cookie)
{
    // Qt's base method first calls the virtual deleteCookie, so an expired cookie that removes a
    // stored one is still saved, although this returns false.
    const bool r = QNetworkCookieJar::insertCookie(cookie);
    if (r)
        persist();
    return r;
}

bool PersistentCookieJar::updateCookie(const QNetworkCookie &cookie)
{
    const bool r = QNetworkCookieJar::updateCookie(cookie);
    if (r)
        persist();
    return r;
}

void PersistentCookieJar::clear()
{
    setAllCookies({});
    // Needed explicitly, since setAllCookies does not reach the overrides that save.
    persist();
}

void CookieStore::setupSync()
{
    JarSlot &slot = jarSlot();
    std::lock_guard guard(slot.lock);
    if (slot.jar)
        throw std::logic_error("CookieStore is already set up");
    slot.jar = buildJar();
}

// Only sets the flag and touches no disk; the folder is prepared when cookieJar is first called.
void CookieStore::setUpOnFirstUse()
{
    JarSlot &slot = jarSlot();
    std::lock_guard guard(slot.lock);
    slot.onFirstUse = true;
}

// The slot keeps ownership of the returned jar, so callers must not delete it.
PersistentCookieJar *CookieStore::cookieJar()
{
    JarSlot &slot = jarSlot();
    std::lock_guard guard(slot.lock);
    if (!slot.jar && slot.onFirstUse) {
        try {
            slot.jar = buildJar();
        } catch (const std::exception &e) {
            // This request goes without cookies; the next one tries again.
            qWarning().noquote() << "--> cookie store:" << e.what();
        }
    }
    return slot.jar.get();
}

// Unlike cookieJar, this never triggers building.
bool CookieStore::isBuilt()
{
    JarSlot &slot = jarSlot();
    std::lock_guard guard(slot.lock);
    return slot.jar != nullptr;
}

void CookieStore::addCookies(const QUrl &url, const QList<QNetworkCookie> &cookies)
{
    if (PersistentCookieJar *jar = cookieJar())
        jar->setCookiesFromUrl(cookies, url);
}
