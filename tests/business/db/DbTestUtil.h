/*
 * Shared helpers for the database tests: a place for test files, access to a database through the
 * sqlite3 command-line tool, a look at the stored schema, and a filler for records. The
 * command-line helpers go around ReaderDatabase, so a test can prepare or inspect a file
 * independently of it; they need sqlite3 on the search path. The schema helpers query an open
 * ReaderDatabase and block until the rows arrive.
 */
#pragma once

#include "business/db/ReaderDatabase.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace dbtest {

using testsupport::await;

// The folders are created first, so a database can be opened at the returned path right away.
inline QString dataPath(const QString &name)
{
    FsEntities::initDirsSync();
    return Folder::data().filePath(name);
}

// Writes a file with the sqlite3 command-line tool, as another program would.
inline void sqliteCli(const QString &path, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), { path });
    ASSERT_TRUE(p.waitForStarted());
    p.write(sql.toUtf8());
    // The tool reads statements until its input ends; left open, it would go on waiting and never
    // exit.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished());
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

inline QString sqliteCliQuery(const QString &path, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), { path, sql });
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline QStringList tableNames(ReaderDatabase &db)
{
    const auto rows = await(db.customSelect(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='table' AND name <> 'sqlite_sequence' ORDER BY rowid;")));
    QStringList names;
    for (const auto &r : rows)
        names << r.text(QStringLiteral("name"));
    return names;
}

inline QString storedCreate(ReaderDatabase &db, const QString &table)
{
    // The name is compared with a column value, so it can be bound instead of being pasted into
    // the SQL. A table that does not exist gives an empty string.
    std::vector<db::SqlValue> binds { db::SqlValue(table) };
    const auto rows
        = await(db.customSelect(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=?;"), binds));
    return rows.empty() ? QString() : rows.front().text(QStringLiteral("sql"));
}

using testsupport::errorOf;

// Fills every plain field of a record with a distinct value through its column declaration
// (enumerations and JSON columns keep their defaults).
template <typename R> R sample(const db::Table<R> &table, int seed)
{
    R r {};
    int i = seed;
    for (const auto &f : table.fields()) {
        // Counts skipped fields too, so a value depends on the field's position: with seed 3 the
        // first field gets 4.
        ++i;
        const db::Column &c = f.column;
        switch (c.kind) {
        case db::ColumnKind::text:
        case db::ColumnKind::secret:
            // Both kinds of quote and a non-ASCII character exercise quoting and encoding.
            f.read(r, QString(c.name + QStringLiteral(" 值 '\"%1").arg(i)));
            break;
        case db::ColumnKind::integer:
            // Too large for 32 bits, so a narrowing on the way to the database or back would show.
            f.read(r, qint64(1000000000000LL + i));
            break;
        case db::ColumnKind::boolean:
            f.read(r, qint64(i % 2));
            break;
        case db::ColumnKind::real:
            f.read(r, 0.25 + i);
            break;
        case db::ColumnKind::dateTime:
            f.read(r, qint64(1700000000 + i));
            break;
        case db::ColumnKind::blob:
            // The length is explicit because the leading zero byte would otherwise end the string
            // at once.
            f.read(r, QByteArray("\x00\x01\xff", 3));
            break;
        default:
            break; // enumerations and JSON columns keep their defaults
        }
    }
    return r;
}

} // namespace dbtest
