#pragma once

#include <QtPlugin>

#include <sqlite3.h>

// The SQLite calls the app makes.
struct SqliteApi {
    decltype(&::sqlite3_open_v2) open_v2;
    decltype(&::sqlite3_close_v2) close_v2;
    decltype(&::sqlite3_errmsg) errmsg;
    decltype(&::sqlite3_errstr) errstr;
    decltype(&::sqlite3_extended_result_codes) extended_result_codes;
    decltype(&::sqlite3_busy_timeout) busy_timeout;
    decltype(&::sqlite3_prepare_v3) prepare_v3;
    decltype(&::sqlite3_finalize) finalize;
    decltype(&::sqlite3_reset) reset;
    decltype(&::sqlite3_clear_bindings) clear_bindings;
    decltype(&::sqlite3_bind_parameter_count) bind_parameter_count;
    decltype(&::sqlite3_bind_null) bind_null;
    decltype(&::sqlite3_bind_int64) bind_int64;
    decltype(&::sqlite3_bind_double) bind_double;
    decltype(&::sqlite3_bind_text64) bind_text64;
    decltype(&::sqlite3_bind_blob64) bind_blob64;
    decltype(&::sqlite3_step) step;
    decltype(&::sqlite3_sql) sql;
    decltype(&::sqlite3_changes64) changes64;
    decltype(&::sqlite3_exec) exec;
    decltype(&::sqlite3_free) free;
    decltype(&::sqlite3_column_count) column_count;
    decltype(&::sqlite3_column_name) column_name;
    decltype(&::sqlite3_column_type) column_type;
    decltype(&::sqlite3_column_int64) column_int64;
    decltype(&::sqlite3_column_double) column_double;
    decltype(&::sqlite3_column_text) column_text;
    decltype(&::sqlite3_column_blob) column_blob;
    decltype(&::sqlite3_column_bytes) column_bytes;
    decltype(&::sqlite3_last_insert_rowid) last_insert_rowid;
    decltype(&::sqlite3_get_autocommit) get_autocommit;
};

// SQLite lives in a plugin, loaded when the first database opens (after the first frame), so
// that the start before it neither maps the library nor binds its symbols.
class SqliteLib
{
public:
    virtual ~SqliteLib() = default;
    virtual const SqliteApi &api() const = 0;

    // The calls, the plugin loaded on first use (from any thread); throws db::SqlError when it
    // cannot load.
    static const SqliteApi &get();
};

#define ReaderSqliteLib_iid "com.brevan.reader.SqliteLib/1"
Q_DECLARE_INTERFACE(SqliteLib, ReaderSqliteLib_iid)
