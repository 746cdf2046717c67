#include "KeyValueBox.h"

#include "AppContext.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>

namespace {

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

std::optional<ordered_json> parseObject(const QByteArray &bytes)
{
    auto j = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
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

void KeyValueBox::load()
{
    QDir().mkpath(QFileInfo(m_path).path());
    QFile file(m_path);
    QByteArray bytes;
    const bool existed = file.exists();
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (!existed || bytes.trimmed().isEmpty()) {
        m_map = ordered_json::object();
        writeFile();
        return;
    }
    if (auto parsed = parseObject(bytes)) {
        m_map = std::move(*parsed);
        return;
    }
    // The main file is damaged: take the copy, or start empty.
    qWarning().noquote() << "-->" << m_path << "does not parse; restoring from" << m_backupPath;
    m_map = ordered_json::object();
    QFile backup(m_backupPath);
    if (backup.open(QIODevice::ReadOnly)) {
        if (auto parsed = parseObject(backup.readAll()))
            m_map = std::move(*parsed);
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
