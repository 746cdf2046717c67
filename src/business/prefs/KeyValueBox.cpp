#include "business/prefs/KeyValueBox.h"

#include "common/WriteNotice.h"
#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "core/BoundedJson.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lcBox, "com.brevan.reader.prefs")

// The containers open in the current application context.
struct OpenBoxes {
    std::map<QString, std::unique_ptr<KeyValueBox>> all;
    ~OpenBoxes()
    {
        for (auto &[id, box] : all)
            box->flush();
    }
};

std::map<QString, std::unique_ptr<KeyValueBox>> &boxes()
{
    return AppContext::current().get<OpenBoxes>().all;
}

} // namespace

KeyValueBox &KeyValueBox::open(const QString &name, const QString &folder)
{
    if (folder.isEmpty())
        throw std::runtime_error("the data folder is not set up");
    auto &all = boxes();
    const QString id = QDir::cleanPath(folder) + QLatin1Char('/') + name;
    auto it = all.find(id);
    if (it == all.end()) {
        it = all.emplace(id, std::unique_ptr<KeyValueBox>(new KeyValueBox(name, folder))).first;
        it->second->load();
    } else if (!it->second->isOpen()) {
        it->second->reopen();
    }
    return *it->second;
}

void KeyValueBox::closeAll()
{
    for (auto &[id, box] : boxes())
        box->close();
}

KeyValueBox::KeyValueBox(QString name, QString folder)
    : m_name(std::move(name))
{
    setFolder(folder);
}

void KeyValueBox::setFolder(const QString &folder)
{
    m_folder = QDir::cleanPath(folder);
    m_path = m_folder + QLatin1Char('/') + m_name + QStringLiteral(".gs");
    m_backupPath = m_folder + QLatin1Char('/') + m_name + QStringLiteral(".bak");
}

void KeyValueBox::close()
{
    flush();
    m_open = false;
}

void KeyValueBox::reopen(const QString &folder)
{
    if (m_open)
        flush();
    if (!folder.isEmpty() && QDir::cleanPath(folder) != m_folder) {
        // Found under the new folder from now on, unless another container already is.
        auto &all = boxes();
        const QString id = QDir::cleanPath(folder) + QLatin1Char('/') + m_name;
        if (!all.contains(id)) {
            for (auto it = all.begin(); it != all.end(); ++it) {
                if (it->second.get() == this) {
                    auto node = all.extract(it);
                    node.key() = id;
                    all.insert(std::move(node));
                    break;
                }
            }
        }
        setFolder(folder);
    }
    ordered_json before = std::move(m_map);
    m_map = ordered_json::object();
    m_pending = false;
    m_open = true;
    load();
    notifyChanges(before);
}

KeyValueBox::~KeyValueBox() = default;

namespace {
enum class FileState { missing, usable, damaged };

struct FileRead {
    FileState state = FileState::missing;
    ordered_json value;
    QString reason;
};

// A file in good order holds a JSON object; anything else that exists is damaged (an empty
// file, a folder in its place, text that does not parse or nests too deep).
FileRead readObjectFile(const QString &path)
{
    FileRead out;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return out;
    out.state = FileState::damaged;
    if (info.isDir()) {
        out.reason = QStringLiteral("a folder is in its place");
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.reason = file.errorString();
        return out;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty()) {
        out.reason = QStringLiteral("it is empty");
        return out;
    }
    QString error;
    auto parsed = BoundedJson::parse(bytes, &error);
    if (!parsed) {
        out.reason = error;
        return out;
    }
    if (!parsed->is_object()) {
        out.reason = QStringLiteral("it holds no JSON object");
        return out;
    }
    out.state = FileState::usable;
    out.value = std::move(*parsed);
    return out;
}

bool holdsSomething(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && !file.readAll().trimmed().isEmpty();
}

// Moves a damaged file (or folder) aside under a time-stamped name next to it; the new
// name, or empty when there was nothing worth keeping or the move failed.
QString keepAside(const QString &path)
{
    if (!holdsSomething(path)) {
        QFile::remove(path);
        return QString();
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QDir().rename(path, target)) {
        qCWarning(lcBox).noquote() << "--> cannot move the damaged" << path << "aside";
        return QString();
    }
    return target;
}
} // namespace

void KeyValueBox::load()
{
    QDir().mkpath(QFileInfo(m_path).path());
    FileRead main = readObjectFile(m_path);
    if (main.state == FileState::usable) {
        m_map = std::move(main.value);
        return;
    }
    FileRead copy = readObjectFile(m_backupPath);
    if (main.state == FileState::missing && copy.state == FileState::missing) {
        m_map = ordered_json::object(); // first start
        writeFile();
        return;
    }
    if (main.state == FileState::damaged) {
        const QString aside = keepAside(m_path);
        qCWarning(lcBox).noquote() << "-->" << m_path << "is damaged (" + main.reason + ")"
                                   << (aside.isEmpty() ? QStringLiteral("and holds nothing to keep")
                                                       : QStringLiteral("and was kept as ") + aside);
    }
    if (copy.state == FileState::usable) {
        qCWarning(lcBox).noquote() << "--> restoring" << m_path << "from its copy" << m_backupPath;
        m_map = std::move(copy.value);
    } else {
        if (copy.state == FileState::damaged) {
            const QString aside = keepAside(m_backupPath);
            qCWarning(lcBox).noquote() << "--> its copy" << m_backupPath << "is damaged too (" + copy.reason + ")"
                                       << (aside.isEmpty() ? QString() : QStringLiteral("and was kept as ") + aside);
        } else {
            qCWarning(lcBox).noquote() << "--> there is no copy" << m_backupPath;
        }
        qCWarning(lcBox).noquote() << "--> starting" << m_name << "on defaults";
        m_map = ordered_json::object();
    }
    writeFile();
}

std::optional<ordered_json> KeyValueBox::read(const std::string &key) const
{
    auto it = m_map.find(key);
    if (it == m_map.end())
        return std::nullopt;
    return *it;
}

bool KeyValueBox::contains(const std::string &key) const
{
    return m_map.contains(key);
}

void KeyValueBox::write(const std::string &key, ordered_json value)
{
    // The same value again leaves the file alone (a synced file write on the UI thread costs
    // more than laying out a chapter); a write that failed before is tried again. The object
    // keeps its keys in order in a vector: one walk finds the key, a new one goes at the end.
    auto &object = m_map.get_ref<ordered_json::object_t &>();
    auto it = std::find_if(object.begin(), object.end(), [&key](const auto &entry) { return entry.first == key; });
    bool same = false;
    if (it == object.end()) {
        object.emplace_back(key, std::move(value));
        it = std::prev(object.end());
    } else {
        same = it->second == value && m_lastWriteError.isEmpty();
        it->second = std::move(value);
    }
    notify(key, it->second);
    if (!same)
        save();
}

void KeyValueBox::remove(const std::string &key)
{
    if (m_map.erase(key) > 0)
        notify(key, nullptr);
    save();
}

bool KeyValueBox::replaceAll(ordered_json map)
{
    if (!map.is_object())
        return false;
    ordered_json before = std::move(m_map);
    m_map = std::move(map);
    notifyChanges(before);
    save();
    return true;
}

void KeyValueBox::notify(const std::string &key, const ordered_json &value)
{
    m_lastChange.first = key;
    m_lastChange.second = value;
    if (m_listeners.empty())
        return;
    // Copy: a listener may add listeners (to other containers) while we walk.
    const auto listeners = m_listeners;
    for (const Entry &e : listeners) {
        if (e.anyListener)
            e.anyListener();
        else if (e.key == key && e.keyListener)
            e.keyListener(m_lastChange.second);
    }
}

void KeyValueBox::notifyChanges(const ordered_json &before)
{
    // Keys first, values after: a listener may write, which changes the map under a walk.
    std::vector<std::string> changed;
    for (auto it = m_map.begin(); it != m_map.end(); ++it) {
        const auto old = before.find(it.key());
        if (old == before.end() || *old != it.value())
            changed.push_back(it.key());
    }
    std::vector<std::string> gone;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!m_map.contains(it.key()))
            gone.push_back(it.key());
    for (const std::string &key : changed) {
        const auto now = m_map.find(key);
        notify(key, now == m_map.end() ? ordered_json(nullptr) : *now);
    }
    for (const std::string &key : gone)
        notify(key, m_map.contains(key) ? m_map[key] : ordered_json(nullptr));
}

void KeyValueBox::save()
{
    // A closed container leaves its file to whoever replaces it; the next opening reads it.
    if (m_pending || !m_open)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_pending)
                writeFile();
        },
        Qt::QueuedConnection);
}

void KeyValueBox::flush()
{
    if (m_pending)
        writeFile();
}

void KeyValueBox::writeFile()
{
    m_pending = false;
    ++m_fileWrites;
    const std::string text = m_map.dump();
    // A view of the text, not a copy: both writes end before it goes.
    const QByteArray bytes = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
    // The copy is written only after the file itself is whole: one of the two is always complete.
    QString error = CheckedSaveFile::writeWhole(m_path, bytes);
    if (error.isEmpty())
        error = CheckedSaveFile::writeWhole(m_backupPath, bytes);
    if (!error.isEmpty()) {
        m_lastWriteError = error;
        WriteNotice::failed(WriteNotice::Kind::preferences, error);
        if (onWriteError)
            onWriteError(error);
        return;
    }
    m_lastWriteError.clear();
    WriteNotice::succeeded(WriteNotice::Kind::preferences);
}

int KeyValueBox::listenKey(const std::string &key, Listener listener)
{
    const int id = m_nextId++;
    m_listeners.push_back({ id, key, std::move(listener), nullptr });
    return id;
}

int KeyValueBox::listen(AnyListener listener)
{
    const int id = m_nextId++;
    m_listeners.push_back({ id, std::string(), nullptr, std::move(listener) });
    return id;
}

void KeyValueBox::removeListener(int id)
{
    std::erase_if(m_listeners, [id](const Entry &e) { return e.id == id; });
}
