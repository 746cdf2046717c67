/*
 * Recreates a table in its declared shape and carries the rows over. The existing table is renamed
 * aside, the new one is created under the real name, and each old row is inserted through one
 * prepared column plan before the renamed table is dropped. The plan is worked out once, from the
 * old column names and the declared columns, and decides per column between a copied value and a
 * fill value.
 */
#include "business/db/TableRebuild.h"

#include <QStringList>

namespace db {

namespace {
QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Gives the filler for a column the old table lacks. Only a blob looks at `nullable`: a nullable
// text column still gets an empty text, not NULL. No result means that no filler exists, and the
// rows are then dropped.
std::optional<SqlValue> emptyValueOf(const Column &column)
{
    switch (column.kind) {
    case ColumnKind::text:
    case ColumnKind::json:
    case ColumnKind::secret:
        return SqlValue(QString());
    case ColumnKind::integer:
    case ColumnKind::boolean:
    case ColumnKind::dateTime:
        return SqlValue(qint64(0));
    case ColumnKind::real:
        return SqlValue(0.0);
    case ColumnKind::blob:
        return column.nullable ? SqlValue(std::monostate {}) : SqlValue(QByteArray());
    case ColumnKind::enumeration:
        return std::nullopt; // no member stands for "none"
    }
    return std::nullopt;
}
} // namespace

RebuildResult rebuildKeepingRows(Connection &c, const TableDef &def, const std::optional<Companion> &defaults)
{
    RebuildResult result;
    c.transaction([&] {
        const QString old = def.sqlName + QStringLiteral("__rebuild");
        QStringList oldColumns;
        // SQLite returns no rows here for a table that does not exist, so an empty list means
        // there is nothing to carry over and the table is only created.
        for (const SqlRow &r : c.select(QStringLiteral("PRAGMA table_info(") + quotedName(def.sqlName) + ')'))
            oldColumns << r.text(QStringLiteral("name"));
        // The rename below fails if its target name is taken, so a table already there, such as
        // "books__rebuild" for "books", has to go first.
        c.executeScript(QStringLiteral("DROP TABLE IF EXISTS ") + quotedName(old) + ';');
        if (!oldColumns.isEmpty())
            c.executeScript(QStringLiteral("ALTER TABLE ") + quotedName(def.sqlName) + QStringLiteral(" RENAME TO ")
                + quotedName(old) + ';');
        c.executeScript(def.createSql());
        if (oldColumns.isEmpty())
            return 0;

        // Per column of the new shape: the old column it comes from, or its default.
        QStringList names;
        std::vector<int> source; // index into the old row, or -1 for the default
        std::vector<std::optional<SqlValue>> fill;
        for (size_t i = 0; i < def.columns.size(); ++i) {
            const Column &col = def.columns[i];
            // The position in table_info serves later as the index into a `SELECT *` row, which
            // lists the columns in the same order.
            const int from = int(oldColumns.indexOf(col.name));
            std::optional<SqlValue> value;
            if (from < 0) {
                // The column is left out of the INSERT altogether, so SQLite assigns the numbers.
                if (col.constraint.contains(QStringLiteral("AUTOINCREMENT")))
                    continue; // numbered afresh
                // The entries of `defaults` run parallel to def.columns, so the same index fits
                // both. Defaults pass through toBound with the codec, whereas copied values are
                // inserted exactly as they were stored.
                if (defaults && defaults->entries()[i])
                    value = toBound(col, *defaults->entries()[i], c.secretCodec());
                else
                    value = emptyValueOf(col);
            }
            // The three lists grow together, and only for columns that take part. Their index is
            // therefore the placeholder's position, not the index in def.columns.
            names << quotedName(col.name);
            source.push_back(from);
            fill.push_back(std::move(value));
        }
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        const QString insert = QStringLiteral("INSERT INTO ") + quotedName(def.sqlName) + QStringLiteral(" (")
            + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
            + QStringLiteral(");");
        for (const SqlRow &row : c.select(QStringLiteral("SELECT * FROM ") + quotedName(old) + ';')) {
            std::vector<SqlValue> binds;
            bool fits = true;
            // A NULL copied from the old row counts as a value here; if the new column forbids it,
            // the INSERT below fails and the row is dropped there. A column with neither source
            // nor filler, such as a new enumeration without a default, drops every row.
            for (size_t i = 0; i < source.size(); ++i) {
                if (source[i] >= 0)
                    binds.push_back(row.values[size_t(source[i])]);
                else if (fill[i])
                    binds.push_back(*fill[i]);
                else
                    fits = false;
            }
            if (!fits) {
                ++result.dropped;
                continue;
            }
            // A failing statement undoes only itself, the transaction goes on.
            try {
                c.execute(insert, binds);
                ++result.kept;
            } catch (const SqlError &) {
                ++result.dropped;
            }
        }
        c.executeScript(QStringLiteral("DROP TABLE ") + quotedName(old) + ';');
        return 0;
    });
    return result;
}

} // namespace db
