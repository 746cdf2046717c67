#pragma once

#include "ReaderDatabase.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class SecretStore;

// The registry of per-table managers over one ReaderDatabase.
class Dbm
{
public:
    // Creates its database at once: without a path the main file "reader.sqlite". Protected
    // columns are sealed by the current context's secret store.
    explicit Dbm(std::optional<QString> path = std::nullopt);
    Dbm(std::optional<QString> path, db::SecretCodec codec);

    ReaderDatabase &db() { return *m_db; }

    // Seals and opens protected columns with `store`; a value it cannot open reads as empty.
    static db::SecretCodec codecFor(SecretStore &store);

    // The main registry and the content registry ("content.sqlite" in the content folder) of
    // the current application context, each created on first use.
    static Dbm &_getShared();
    static Dbm &_getContentDbm();

    // Moves chapter texts left in the main file into the content file (a text already there
    // wins), in one transaction of the content file, then empties the main table and compacts
    // the main file. The callbacks run on the caller's thread: `begin` once when there is
    // something to move, `page` after each page with the share done, `done` at the end.
    struct MoveProgress {
        std::function<void()> begin;
        std::function<void(double)> page;
        std::function<void()> done;
    };
    static QCoro::Task<void> moveContents(MoveProgress progress = {});

    // "pragma journal_mode = DELETE;" and "VACUUM;", then closes the database; errors are swallowed.
    QCoro::Task<void> repair();
    // Repairs both registries that exist and forgets them, so that the next use opens the files afresh.
    static QCoro::Task<void> repairAll(std::chrono::milliseconds settle = std::chrono::seconds(2));

    // Closes both databases now (work already sent to them finishes first); the next use
    // opens them afresh. The app calls it on its way out.
    static void closeAll();

    struct Registry;

private:
    std::unique_ptr<ReaderDatabase> m_db;
};
