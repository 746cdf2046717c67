/*
 * Exposes the linked SQLite library to the app as a Qt plugin that hands out a table of function
 * pointers.
 */
#include "business/db/SqliteLib.h"

#include <QObject>

namespace {

class SqlitePlugin : public QObject, public SqliteLib
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderSqliteLib_iid)
    Q_INTERFACES(SqliteLib)
public:
    const SqliteApi &api() const override
    {
        // The initializer is positional and must follow the member order of SqliteApi. The
        // compiler catches a swap only where the signatures differ: finalize and reset have the
        // same one. The table is built once, on the first call.
        static const SqliteApi calls { &sqlite3_open_v2, &sqlite3_close_v2, &sqlite3_errmsg, &sqlite3_errstr,
            &sqlite3_extended_result_codes, &sqlite3_busy_timeout, &sqlite3_prepare_v3, &sqlite3_finalize,
            &sqlite3_reset, &sqlite3_clear_bindings, &sqlite3_bind_parameter_count, &sqlite3_bind_null,
            &sqlite3_bind_int64, &sqlite3_bind_double, &sqlite3_bind_text64, &sqlite3_bind_blob64, &sqlite3_step,
            &sqlite3_sql, &sqlite3_changes64, &sqlite3_exec, &sqlite3_free, &sqlite3_column_count, &sqlite3_column_name,
            &sqlite3_column_type, &sqlite3_column_int64, &sqlite3_column_double, &sqlite3_column_text,
            &sqlite3_column_blob, &sqlite3_column_bytes, &sqlite3_last_insert_rowid, &sqlite3_get_autocommit };
        return calls;
    }
};

} // namespace

#include "SqlitePlugin.moc"
