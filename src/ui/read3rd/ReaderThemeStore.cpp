/*
 * Loads the reader themes from their folder, writes changed ones back after a delay, and registers
 * fonts for them. save() puts a theme into the pending map and restarts the timer of its id; the
 * timer, or flush(), then calls write(), which takes the entry out and hands it to writeNow().
 * remove() cancels that path before it deletes the file. Font results are cached by file name for
 * the life of the store.
 */
#include "ui/read3rd/ReaderThemeStore.h"

#include "ui/read3rd/ReaderTimers.h"

#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "fs/Folder.h"
#include "fs/PathGuard.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>

namespace {

// Puts the id into the path unchecked, so callers test writableId() first.
QString themeFile(const QString &id)
{
    return Folder::theme().filePath(id + QStringLiteral(".json"));
}

} // namespace

// Each level is checked with contains() before it is indexed, because indexing a const JSON object
// with a missing key is undefined behaviour.
std::optional<QString> themeAttributeText(const ReaderTheme &theme, const char *section, const char *key)
{
    const auto &doc = theme.doc();
    if (!doc.is_object() || !doc.contains(section) || !doc[section].is_object())
        return std::nullopt;
    const auto &s = doc[section];
    if (!s.contains("attributes") || !s["attributes"].is_object() || !s["attributes"].contains(key)
        || !s["attributes"][key].is_string())
        return std::nullopt;
    return QString::fromStdString(s["attributes"][key].get<std::string>());
}

ReaderThemeStore::ReaderThemeStore() = default;

ReaderThemeStore::~ReaderThemeStore()
{
    // Saves still waiting for their timer are written now, while the maps and timers exist.
    flush();
}

ReaderThemeStore &ReaderThemeStore::instance()
{
    return AppContext::current().get<ReaderThemeStore>();
}

bool ReaderThemeStore::writableId(const QString &id)
{
    // The last test is on the prefix, so an id such as "basic-copy" is refused too.
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/'))
        && !id.contains(QLatin1Char('\\')) && !id.contains(QChar(0)) && !id.startsWith(QLatin1String("basic"));
}

QList<ReaderTheme> ReaderThemeStore::loadSync()
{
    QList<ReaderTheme> loaded;
    const QDir dir(Folder::theme().directory());
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (info.suffix().toLower() != QLatin1String("json"))
            continue;
        // The try block is inside the loop, so a file that fails to open or parse costs only that
        // one theme.
        try {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(file.errorString().toStdString());
            ReaderTheme theme = ReaderTheme::fromJson(nlohmann::ordered_json::parse(file.readAll().toStdString()));
            ReaderThemeExt::establish(theme);
            loaded.append(theme);
        } catch (const std::exception &e) {
            qInfo().noquote() << "getAllTheme error: " + QString::fromUtf8(e.what());
        }
    }
    for (const ReaderTheme &theme : loaded)
        ReaderThemeExt::compatibleWithOld(theme);

    const QStringList &presets = ReaderThemeExt::presets();
    QList<ReaderTheme> picked;
    // Files were read in name order, so when two hold the same preset id the first one is picked.
    // A preset without a file is built by ReaderThemeExt.
    for (const QString &id : presets) {
        const auto found
            = std::find_if(loaded.cbegin(), loaded.cend(), [&](const ReaderTheme &t) { return t.id() == id; });
        picked.append(found != loaded.cend() ? *found : ReaderThemeExt::preset(id));
    }
    // Stable, so themes with equal ids stay in file name order; both are kept unless the id is a
    // preset's.
    std::stable_sort(loaded.begin(), loaded.end(), [](const ReaderTheme &a, const ReaderTheme &b) {
        return QString::compare(a.id(), b.id(), Qt::CaseSensitive) < 0;
    });
    // Runs after the presets were copied to `picked`; otherwise their files would be gone before
    // the search, and without this step they would appear twice.
    loaded.removeIf([&](const ReaderTheme &t) { return presets.contains(t.id()); });
    return picked + loaded;
}

QCoro::Task<QList<ReaderTheme>> ReaderThemeStore::load()
{
    // Nothing is awaited here, so the files are read on the calling thread.
    co_return loadSync();
}

void ReaderThemeStore::save(const ReaderTheme &theme)
{
    QString id;
    try {
        // A theme whose id cannot be read has no file name to go to, so the save is dropped.
        id = theme.id();
    } catch (const std::exception &) {
        return;
    }
    m_pending.insert_or_assign(id, theme);
    std::unique_ptr<FlipTimer> &timer = m_timers[id];
    if (!timer)
        timer = ReaderTimers::make([this, id] { write(id); });
    // Each save starts the delay afresh: saves at 0 ms and 600 ms lead to one write at 1600 ms.
    timer->stop();
    timer->start(kSaveDelayMs, false);
}

bool ReaderThemeStore::hasPendingSave(const QString &id) const
{
    return m_pending.contains(id);
}

void ReaderThemeStore::remove(const QString &id)
{
    // The pending save goes first, or its timer would write the deleted file again. The timer is
    // only stopped, not erased.
    m_pending.erase(id);
    if (const auto it = m_timers.find(id); it != m_timers.end())
        it->second->stop();
    if (writableId(id))
        QFile::remove(themeFile(id));
}

void ReaderThemeStore::flush()
{
    // Ends even when writing fails, since write() drops the entry before it tries.
    while (!m_pending.empty()) {
        const QString id = m_pending.begin()->first; // write() erases the key it was given
        write(id);
    }
}

QString ReaderThemeStore::writeNow(const ReaderTheme &theme)
{
    try {
        const QString id = theme.id();
        // A "basic" theme gives the empty text of success although nothing is written; any other
        // unusable id gives an error.
        if (!writableId(id))
            return id.startsWith(QLatin1String("basic")) ? QString() : QStringLiteral("not a file name: ") + id;
        return CheckedSaveFile::writeWhole(themeFile(id), QByteArray::fromStdString(theme.doc().dump()));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

void ReaderThemeStore::write(const QString &id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // Copied, because erasing the entry destroys the theme that `it` refers to.
    const ReaderTheme theme = it->second;
    m_pending.erase(it);
    // When flush() is the caller the timer may still be running; stopping it avoids a needless
    // callback.
    if (const auto timer = m_timers.find(id); timer != m_timers.end())
        timer->second->stop();
    // Returns before the log, as writeNow() reports success for these ids and they would be logged
    // as saved.
    if (id.startsWith(QLatin1String("basic")))
        return;
    const QString error = writeNow(theme);
    if (error.isEmpty())
        qInfo().noquote() << "saveTheme: " + id;
    else
        qInfo().noquote() << "saveTheme error: " + error;
}

QString ReaderThemeStore::registerFont(const QString &fileName)
{
    // Failures are cached as an empty family too, so a font file added later under that name is
    // not tried again by this store.
    if (const auto it = m_fonts.constFind(fileName); it != m_fonts.cend())
        return *it;
    QString family;
    // The font database needs a GUI application; under a plain QCoreApplication the family stays
    // empty.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const auto path = PathGuard::inside(Folder::font().directory(), fileName);
        if (path && QFileInfo(*path).isFile() && !fileName.contains(QLatin1Char('/'))) {
            const int id = QFontDatabase::addApplicationFont(*path);
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (!families.isEmpty()) {
                family = families.first();
                // Lets a QFont that asks for the file name, as themes store it, find the real
                // family. Only the first family of a file is used.
                QFont::insertSubstitution(fileName, family);
            }
        }
    }
    m_fonts.insert(fileName, family);
    return family;
}
