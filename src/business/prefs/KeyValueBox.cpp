#include "business/prefs/KeyValueBox.h"

#include "common/BoundedJson.h"
#include "context/AppContext.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QSaveFile>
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

// Replaces the file's content as a whole: the old content stays intact until the new one is complete.
bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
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
    }
    return *it->second;
}

void KeyValueBox::closeAll()
{
    for (auto &[id, box] : boxes())
        box->flush();
    boxes().clear();
}

KeyValueBox::KeyValueBox(QString name, QString folder)
    : m_name(std::move(name))
    , m_path(QDir::cleanPath(folder) + QLatin1Char('/') + m_name + QStringLiteral(".gs"))
    , m_backupPath(QDir::cleanPath(folder) + QLatin1Char('/') + m_name + QStringLiteral(".bak"))
{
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
    m_map[key] = value;
    m_lastChange = { key, std::move(value) };
    // Copy: a listener may add listeners (to other containers) while we walk.
    const auto listeners = m_listeners;
    for (const Entry &e : listeners) {
        if (e.anyListener)
            e.anyListener();
        else if (e.key == key && e.keyListener)
            e.keyListener(m_lastChange.second);
    }
    save();
}

void KeyValueBox::remove(const std::string &key)
{
    m_map.erase(key);
    save();
}

void KeyValueBox::save()
{
    if (m_pending)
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
    const QByteArray bytes = QByteArray::fromStdString(text);
    QString error;
    if (!writeWhole(m_path, bytes, &error) || !writeWhole(m_backupPath, bytes, &error)) {
        m_lastWriteError = error;
        qWarning().noquote() << "--> PlatformDispatcher: cannot write" << m_path << ":" << error;
        if (onWriteError)
            onWriteError(error);
        return;
    }
    m_lastWriteError.clear();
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
