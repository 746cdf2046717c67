#include "DbmManager.h"

ReaderDatabase &DbmManager::db() const
{
    if (m_db->isClosed())
        throw db::SqlError(QStringLiteral("this manager's database was closed (by a repair or on the way out); take "
                                          "the manager afresh from Dbm: ")
            + m_db->path());
    return *m_db;
}
