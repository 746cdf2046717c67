#pragma once

#include "business/db/Connection.h"
#include "business/db/Schema.h"

#include <optional>

namespace db {

struct RebuildResult {
    qint64 kept = 0;
    qint64 dropped = 0;
};

// Rebuilds `def`'s table in its declared shape, keeping its rows: each row is copied into
// the new definition by column name, columns it lacks take the value of `defaults` (else
// the empty value of their kind), and a row that still does not fit is dropped and counted.
// Runs in one transaction.
RebuildResult rebuildKeepingRows(Connection &c, const TableDef &def, const std::optional<Companion> &defaults);

} // namespace db
