// The selects of the declared tables, compiled here once for every user of the database.

#include "business/db/ReaderDatabase.h"

#define READER_SELECT_INSTANCE(R)                                                                                      \
    template QCoro::Task<std::vector<R>> ReaderDatabase::select(const db::Table<R> &, db::Query);
READER_DECLARED_TABLE_RECORDS(READER_SELECT_INSTANCE)
