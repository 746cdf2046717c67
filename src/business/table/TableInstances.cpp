// The row mapping and value sets of the declared tables, compiled here once for every
// user of Tables.h (which declares them extern).

#include "business/table/Tables.h"

#define READER_TABLE_INSTANCE(R) template class db::Table<R>;
READER_DECLARED_TABLE_RECORDS(READER_TABLE_INSTANCE)
