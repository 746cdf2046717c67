/*
 * Backs the settings pages for system options, language, about and storage. The first three mostly
 * move values between preferences or app data and QML, with change signals that make bindings read
 * again. Opening the system page unregisters the global hot keys and closing it sets them up
 * again, so those two steps belong together. Storage keeps two byte counters that loadStorage
 * fills by walking folders and clearCache lowers file by file. Its long tasks hold a QPointer to
 * the controller and check it before touching members after a wait, since the page may be gone by
 * then.
 */
#include "ui/mine/SettingsLogics.h"

#include "business/dbm/BookRemovalDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/network/NM.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "business/prefs/PrefsTypes.h"
#include "business/sync/SyncService.h"
#include "common/Async.h"
#include "fs/FsEntities.h"
#include "fs/Utils.h"
#include "platform/hotkeys/GlobalHotKeys.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/ScreenLog.h"
#include "ui/components-shared/Toast.h"
#include "window/MyWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QPointer>

// ---- system settings ----

SystemSettingLogic::SystemSettingLogic(QObject *parent)
    : ScreenController(parent)
{
    // One listener serves the whole preference box, so it filters by the key of the last change.
    // This also catches changes made on other pages, such as the font page opened from here.
    m_listener = Prefs::instance().box.listen([this] {
        const std::string &key = Prefs::instance().box.lastChange().first;
        if (key == PrefsSystem::Key::globalFontName)
            Q_EMIT fontNameChanged();
        else if (key == PrefsSystem::Key::bossKey)
            Q_EMIT bossKeyChanged();
    });
}

SystemSettingLogic::~SystemSettingLogic()
{
    // The listener captures this, and the box does not belong to this page. Without the removal, a
    // later preference change would call into a destroyed controller.
    Prefs::instance().box.removeListener(m_listener);
}

// A preset that is stored as empty text uses the key "pref_read_font_system". For a font file only
// the last extension goes: "fonts/My.Font.ttf" shows as "My.Font".
QString SystemSettingLogic::fontNameOf(const QString &stored)
{
    if (ReadFont::isPreset(stored))
        return AppTranslation::text(
            QStringLiteral("pref_read_font_") + (stored.isEmpty() ? QStringLiteral("system") : stored));
    return QFileInfo(stored).completeBaseName();
}

QString SystemSettingLogic::fontName() const
{
    return fontNameOf(PrefsSystem::globalFontName());
}

QString SystemSettingLogic::bossKey() const
{
    // This is the same JSON form that setBossKey parses, so the page can pass the text back
    // unchanged.
    return QString::fromStdString(HotKeyJson::toJson(PrefsSystem::bossKey()).dump());
}

// setBossKey refuses only what is listed here. A window shortcut added to the app needs an entry
// too, or it can be taken as the boss key.
const QStringList &SystemSettingLogic::heldKeys()
{
    // The window-wide shortcuts (quit, back and forward, tabs, select all, find, save, reload).
    static const QStringList keys { QStringLiteral("Ctrl+Q"), QStringLiteral("Alt+Left"), QStringLiteral("Alt+Right"),
        QStringLiteral("Ctrl+Tab"), QStringLiteral("Ctrl+Shift+Tab"), QStringLiteral("Ctrl+A"),
        QStringLiteral("Ctrl+F"), QStringLiteral("Ctrl+S"), QStringLiteral("Ctrl+L"), QStringLiteral("Ctrl+R") };
    return keys;
}

// Both sides are parsed into key sequences before they are compared, so spelling does not matter:
// "ctrl+q" finds "Ctrl+Q". Only an exact match counts, not a shared beginning.
QString SystemSettingLogic::holderOf(const QString &sequence)
{
    const QKeySequence wanted(sequence, QKeySequence::PortableText);
    for (const QString &k : heldKeys())
        if (QKeySequence(k, QKeySequence::PortableText).matches(wanted) == QKeySequence::ExactMatch)
            return k;
    return {};
}

// The order is parse, compare with the stored key, look for a holder, then store. Text that cannot
// be parsed returns false without a toast, whereas a held key also tells the user who holds it.
bool SystemSettingLogic::setBossKey(const QString &json)
{
    HotKey key;
    try {
        key = HotKeyJson::fromJson(ordered_json::parse(json.toStdString()));
    } catch (const std::exception &) {
        return false;
    }
    // An unchanged key counts as success, with no holder check and no write.
    if (key == PrefsSystem::bossKey())
        return true;
    // holderOf expects portable text, which does not depend on the platform's key names; the toast
    // below converts the holder to native text for the user.
    const QString text
        = QKeySequence(QKeyCombination(key.qtModifiers(), key.qtKey())).toString(QKeySequence::PortableText);
    if (const QString holder = holderOf(text); !holder.isEmpty()) {
        Toast::instance()->error(AppTranslation::text(QStringLiteral("pref_system_bossKeyTaken"),
            { { QStringLiteral("m"),
                QKeySequence(holder, QKeySequence::PortableText).toString(QKeySequence::NativeText) } }));
        // The stored key has not changed, but the page may still show the refused one. The signal
        // makes its binding read the stored key again.
        Q_EMIT bossKeyChanged();
        return false;
    }
    PrefsSystem::bossKey(key);
    return true;
}

void SystemSettingLogic::showBossKey(HotKeyRecorder *recorder) const
{
    if (recorder)
        recorder->setHotKey(PrefsSystem::bossKey());
}

bool SystemSettingLogic::recordBossKey(HotKeyRecorder *recorder)
{
    if (!recorder)
        return false;
    // The recorded key takes the same JSON route as one sent by the page, so all checks stay in
    // setBossKey.
    const bool ok = setBossKey(QString::fromStdString(HotKeyJson::toJson(recorder->hotKey()).dump()));
    if (!ok)
        showBossKey(recorder);
    return ok;
}

void SystemSettingLogic::setAutoSync(bool on)
{
    // The preference is written first and regardless of the service: when no SyncService is
    // registered, the switch is still stored and there is nothing to start or stop.
    PrefsSystem::autoSync(on);
    if (auto *sync = ControllerRegistry::instance().find<SyncService>()) {
        if (on)
            sync->readRecordSync()->start();
        else
            sync->readRecordSync()->stop();
    }
}

void SystemSettingLogic::openFont()
{
    Router::instance().pushNamed(QStringLiteral("/mine/read_setting/font"), { { QStringLiteral("global"), true } });
}

void SystemSettingLogic::openDefaultCover()
{
    Router::instance().pushNamed(QStringLiteral("/defaultCover"));
}

// onReady returns void and cannot await, so the waiting is done in this small coroutine.
ScreenTask SystemSettingLogic::releaseHotKeys()
{
    co_await GlobalHotKeys::instance().unregisterAll();
}

void SystemSettingLogic::onReady()
{
    releaseHotKeys();
}

void SystemSettingLogic::onClose()
{
    // The lambda captures nothing and uses only static calls, so it can finish after this
    // controller is destroyed. It catches its own exceptions because no one awaits the detached
    // task.
    Async::detach([]() -> QCoro::Task<void> {
        try {
            co_await MyWindow::setupHotKeys();
        } catch (const std::exception &e) {
            qWarning().noquote() << "--> boss key:" << e.what();
        }
    }());
}

// ---- language ----

LocaleRowsModel::LocaleRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // The names are read once and never change afterwards, which is why this model has no reset or
    // insert signals.
    for (const LocaleId &l : AppLocalesExt::supports())
        m_locales << l.name();
}

int LocaleRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: Qt asks for children with a valid parent, and a row has none.
    return parent.isValid() ? 0 : int(m_locales.size());
}

QVariant LocaleRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_locales.size())
        return {};
    const QString &name = m_locales[index.row()];
    const auto *translation = AppTranslation::instance();
    switch (role) {
    case LocaleRole:
        return name;
    case NativeNameRole:
        return translation->nativeName(name);
    case EnglishNameRole:
        return translation->englishName(name);
    default:
        return {};
    }
}

QHash<int, QByteArray> LocaleRowsModel::roleNames() const
{
    return { { LocaleRole, "localeName" }, { NativeNameRole, "nativeName" }, { EnglishNameRole, "englishName" } };
}

LanguageLogic::LanguageLogic(QObject *parent)
    : ScreenController(parent)
{
    // Keeps the page's current language right when the locale is changed from elsewhere too.
    connect(AppTranslation::instance(), &AppTranslation::localeChanged, this, &LanguageLogic::currentChanged);
}

QString LanguageLogic::current() const
{
    const QString name = PrefsSystem::locale().name();
    return name.isEmpty() ? QStringLiteral("zh_CN") : name;
}

void LanguageLogic::choose(const QString &locale)
{
    AppTranslation::instance()->choose(locale);
    Q_EMIT currentChanged();
}

// ---- about ----

void AboutLogic::reload()
{
    // The version set on the application wins; the compiled-in macro is used only when that is
    // empty. One signal covers both the version and the build number.
    m_version = QCoreApplication::applicationVersion();
    if (m_version.isEmpty())
        m_version = QStringLiteral(READER_APP_VERSION);
    m_build = kBuildNumber;
    Q_EMIT versionChanged();
}

void AboutLogic::openPage(const QString &name)
{
    // The name selects the link and also completes the title's translation key: "plan" gives
    // "mine_about_plan". A new page therefore needs a branch here and a translation under its
    // name. An unknown name returns before any navigation.
    NetLink link;
    if (name == QLatin1String("introduction"))
        link = NetLink::introduction();
    else if (name == QLatin1String("plan"))
        link = NetLink::plan();
    else if (name == QLatin1String("guideline"))
        link = NetLink::guideline();
    else if (name == QLatin1String("openSource"))
        link = NetLink::openSource();
    else if (name == QLatin1String("privacy"))
        link = NetLink::privacy();
    else
        return;
    Router::instance().pushNamed(QStringLiteral("/web"),
        { { QStringLiteral("url"), link.url },
            { QStringLiteral("title"), AppTranslation::text(QStringLiteral("mine_about_") + name) },
            { QStringLiteral("readonly"), QStringLiteral("true") } });
}

void AboutLogic::openChangeLog()
{
    Router::instance().pushNamed(QStringLiteral("/mine/changeLog"));
}

// ---- storage ----

StorageLogic::StorageLogic(QObject *parent)
    : ScreenController(parent)
{
}

// Integer division rounds down to whole units: 1023 gives "1023B", 1535 gives "1KB", and 1048575,
// one byte short of a mebibyte, gives "1023KB".
QString StorageLogic::describe(qint64 bytes)
{
    constexpr qint64 kib = 1024, mib = kib * 1024, gib = mib * 1024;
    QString n;
    if (bytes < kib)
        n = QString::number(bytes);
    else if (bytes < mib)
        n = QString::number(bytes / kib) + QLatin1Char('K');
    else if (bytes >= gib)
        n = QString::number(bytes / gib) + QLatin1Char('G');
    else
        n = QString::number(bytes / mib) + QLatin1Char('M');
    return n + QLatin1Char('B');
}

// The sandbox folder is asked for only when there is a library folder. If the lookup throws, that
// folder is left out and the app's cache folder is still returned, so the result has at least one
// entry.
QStringList StorageLogic::cacheFolders()
{
    QStringList out;
    if (FsEntities::library()) {
        try {
            out << Utils::getSandBoxTmpDirectory();
        } catch (const std::exception &) {
        }
    }
    out << FsEntities::cache();
    return out;
}

void StorageLogic::onReady()
{
    runLoad();
}

ScreenTask StorageLogic::runLoad()
{
    co_await loadStorage();
}

// `counters` is a bit mask of Counter values: 1 raises the total, 2 the cache and 3 both. Each
// counter signals separately, so the page sees the figures grow during the walk.
void StorageLogic::add(qint64 bytes, int counters)
{
    if (counters & toTotal) {
        m_total += bytes;
        Q_EMIT totalChanged();
    }
    if (counters & toCache) {
        m_cache += bytes;
        Q_EMIT cacheChanged();
    }
}

// Walks a folder depth first and adds each file's size to the chosen counters. The path is passed
// by value because the coroutine frame must keep it across waits. A path that does not exist adds
// nothing.
QCoro::Task<void> StorageLogic::sum(QString path, int counters)
{
    QPointer<StorageLogic> self(this);
    const QFileInfo info(path);
    // Links are skipped before the file and folder tests, which would follow them. Otherwise a
    // link to a parent folder could loop, and files outside the folder would be counted.
    if (info.isSymLink())
        co_return;
    if (info.isFile()) {
        add(info.size(), counters);
        co_return;
    }
    if (!info.isDir())
        co_return;
    // A folder that cannot be listed counts as empty.
    const QFileInfoList entries
        = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &e : entries) {
        co_await sum(e.absoluteFilePath(), counters);
        if (!self)
            co_return;
    }
}

QCoro::Task<void> StorageLogic::loadStorage()
{
    QPointer<StorageLogic> self(this);
    m_measuring = true;
    Q_EMIT measuringChanged();
    // The walk only adds, so both counters restart at zero; without this a second measurement
    // would double the figures.
    m_total = m_cache = 0;
    Q_EMIT totalChanged();
    Q_EMIT cacheChanged();
    // Each step pairs a folder with the counters it raises. The steps run one after another in
    // this order.
    QList<std::pair<QString, int>> steps { { FsEntities::doc(), toTotal } };
    if (const auto library = FsEntities::library())
        steps.append({ *library, toTotal });
    const QStringList caches = cacheFolders();
    // The closing slash makes the prefix test stop at a folder boundary: "/data/app2/" does not
    // start with "/data/app/", though "/data/app2" does start with "/data/app".
    const QString doc = QDir::cleanPath(FsEntities::doc()) + QLatin1Char('/');
    for (const QString &c : caches) {
        // A cache folder inside the data folder is already in the total.
        const bool inside = QString(QDir::cleanPath(c) + QLatin1Char('/')).startsWith(doc);
        // With data in "/data/app", the cache "/data/app/tmp" gets 2 and raises only the cache
        // figure. A cache in "/var/tmp" gets 3 and raises both, since no earlier step has counted
        // it.
        steps.append({ c, inside ? int(toCache) : int(toTotal | toCache) });
    }
    // Each folder has its own try, so one that fails is logged and the rest are still measured.
    for (const auto &[path, counters] : steps) {
        try {
            co_await sum(path, counters);
        } catch (const std::exception &e) {
            qWarning().noquote() << "--> storage: " << path << e.what();
        }
        if (!self)
            co_return;
    }
    m_measuring = false;
    Q_EMIT measuringChanged();
    qCInfo(lcScreen).noquote() << QStringLiteral("storage: total %1, cache %2").arg(m_total).arg(m_cache);
}

// Empties the folder but leaves the folder itself in place. A file that cannot be deleted is noted
// and the loop goes on, so one locked file does not keep the others. Runs without suspending,
// unlike sum.
QStringList StorageLogic::empty(const QString &folder)
{
    QStringList failed;
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &e : entries) {
        // A link to a folder must not be entered, or files outside the cache would be deleted; it
        // falls through and only the link is removed.
        if (e.isDir() && !e.isSymLink()) {
            // A folder that gained files meanwhile (a running library's cache) stays.
            failed << empty(e.absoluteFilePath());
            QDir().rmdir(e.absoluteFilePath());
            continue;
        }
        // The size is read before the file is gone. A link counts as 0 because sum did not add it
        // either.
        const qint64 size = e.isSymLink() ? 0 : e.size();
        if (!QFile::remove(e.absoluteFilePath())) {
            failed << e.absoluteFilePath();
            continue;
        }
        // Files may have grown since they were measured: with 100 bytes counted and 150 deleted
        // the counter stops at 0 instead of -50.
        m_total = std::max<qint64>(0, m_total - size);
        m_cache = std::max<qint64>(0, m_cache - size);
        Q_EMIT totalChanged();
        Q_EMIT cacheChanged();
    }
    return failed;
}

// Works in three stages: prune old records, compact both databases, empty the cache folders. Each
// stage collects its own failures in notCleared and lets the next one run, so the final message
// can name several.
QCoro::Task<void> StorageLogic::clearCache()
{
    QPointer<StorageLogic> self(this);
    m_clearing = true;
    Q_EMIT clearingChanged();
    QStringList notCleared;
    try {
        // Pruning comes before compaction because VACUUM can only give back space that deleted
        // rows have already freed. If the first removal throws, the second is skipped and both are
        // reported as one failed item.
        co_await Dbm::bookRemoval()->removeExpiredHistories();
        co_await Dbm::bookRemoval()->removeUnlinkLocalBooks();
    } catch (const std::exception &e) {
        notCleared << AppTranslation::text(QStringLiteral("mine_storage_history"));
        qWarning().noquote() << "--> storage: pruning failed:" << e.what();
    }
    if (!self)
        co_return;
    // Each compaction is queued on its database's connection behind the writes sent before it,
    // so none runs while a write is under way.
    try {
        co_await Dbm::_getShared().database()->customStatement(QStringLiteral("VACUUM;"));
        co_await Dbm::_getContentDbm().database()->customStatement(QStringLiteral("VACUUM;"));
    } catch (const std::exception &e) {
        notCleared << AppTranslation::text(QStringLiteral("mine_storage_compact"));
        qWarning().noquote() << "--> storage: compaction failed:" << e.what();
    }
    if (!self)
        co_return;
    for (const QString &folder : cacheFolders()) {
        const QStringList failed = empty(folder);
        if (!failed.isEmpty()) {
            notCleared << QDir::toNativeSeparators(folder);
            qWarning().noquote() << "--> storage: not deleted:" << failed.join(QStringLiteral(", "));
        }
    }
    // A full success stores an empty text, which removes the message of an earlier failed run from
    // the page.
    m_error = notCleared.isEmpty() ? QString()
                                   : AppTranslation::text(QStringLiteral("mine_storage_clearFailed"),
                                       { { QStringLiteral("m"), notCleared.join(QStringLiteral(", ")) } });
    Q_EMIT errorChanged();
    if (!m_error.isEmpty())
        Toast::instance()->error(m_error);
    m_clearing = false;
    Q_EMIT clearingChanged();
    qCInfo(lcScreen).noquote() << QStringLiteral("storage cleared: total %1, cache %2").arg(m_total).arg(m_cache);
}

ScreenTask StorageLogic::runClear()
{
    co_await clearCache();
}

void StorageLogic::startClear()
{
    // clearCache raises the flag before its first wait and lowers it at the end, so a second tap
    // in between starts nothing.
    if (!m_clearing)
        runClear();
}
