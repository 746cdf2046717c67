#pragma once

#include "ReaderDatabase.h"

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// The registry of per-table managers over one ReaderDatabase.
class Dbm
{
public:
    // Creates its database at once: without a path the main file "reader.sqlite".
    explicit Dbm(std::optional<QString> path = std::nullopt);

    ReaderDatabase &db() { return *m_db; }

    // The main registry and the content registry ("content.sqlite" in the content folder),
    // each created on first use.
    static Dbm &_getShared();
    static Dbm &_getContentDbm();

    // "pragma journal_mode = DELETE;" and "VACUUM;", then closes the database; errors are swallowed.
    QCoro::Task<void> repair();
    // Repairs both registries that exist and forgets them, so that the next use opens the files afresh.
    static QCoro::Task<void> repairAll(std::chrono::milliseconds settle = std::chrono::seconds(2));

private:
    std::unique_ptr<ReaderDatabase> m_db;
};
