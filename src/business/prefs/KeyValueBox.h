#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include "context/ContextSetting.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using ordered_json = nlohmann::ordered_json;

// A persistent key-value container in one JSON-object file "<name>.gs" with the copy
// "<name>.bak". Reads come from memory; a write updates memory, calls the listeners at once
// and schedules one file write for the current run of code (coalesced).
class KeyValueBox : public QObject
{
    Q_OBJECT
public:
    using Listener = std::function<void(const ordered_json &value)>;
    using AnyListener = std::function<void()>;

    // The container of that name in that folder, opened (file read) on first use; the same
    // object for the same name for the life of the application context.
    static KeyValueBox &open(const QString &name, const QString &folder);
    // Writes and forgets every open container, so the next open reads the files afresh.
    static void closeAll();

    ~KeyValueBox() override;

    // The stored value, or none.
    std::optional<ordered_json> read(const std::string &key) const;
    bool contains(const std::string &key) const;
    const ordered_json &map() const { return m_map; }

    void write(const std::string &key, ordered_json value);
    void remove(const std::string &key);
    // Schedules a file write without changing a value.
    void save();
    // Writes now when a write is pending (before the process exits).
    void flush();
    bool hasPendingWrite() const { return m_pending; }

    // Returns an id for removeListener().
    int listenKey(const std::string &key, Listener listener);
    int listen(AnyListener listener);
    void removeListener(int id);

    // The key written last and its value.
    const std::pair<std::string, ordered_json> &lastChange() const { return m_lastChange; }

    QString filePath() const { return m_path; }
    QString backupPath() const { return m_backupPath; }
    // Error text of the last failed file write, empty after a good one.
    QString lastWriteError() const { return m_lastWriteError; }
    // File writes done so far (each rewrites the file and its copy).
    int fileWrites() const { return m_fileWrites; }

    // Hooks for the error reporting of the app (a failed file write).
    static inline ContextSetting<std::function<void(const QString &)>> onWriteError { nullptr };

private:
    KeyValueBox(QString name, QString folder);
    void load();
    void writeFile();

    QString m_name;
    QString m_path;
    QString m_backupPath;
    ordered_json m_map = ordered_json::object();
    std::pair<std::string, ordered_json> m_lastChange;
    bool m_pending = false;
    QString m_lastWriteError;
    int m_nextId = 1;
    int m_fileWrites = 0;
    struct Entry {
        int id;
        std::string key; // empty with `any`
        Listener keyListener;
        AnyListener anyListener;
    };
    std::vector<Entry> m_listeners;
};
