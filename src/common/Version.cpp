/*
 * Orders version texts through StringExt::compareVersion and deletes files, reporting failure as a
 * result value.
 */
#include "common/Version.h"

#include "core/StringExt.h"

#include <QFile>
#include <QThread>
#include <QTimer>

int Version::compareTo(const Version &other) const
{
    return StringExt::compareVersion(version, other.version);
}

namespace FileExt {

// Nothing is awaited here, so the deletion blocks the thread that runs it.
QCoro::Task<bool> deleteWithoutException(QString path)
{
    if (!QFile::remove(path))
        co_return false;
    QThread::usleep(50);
    co_return true;
}

} // namespace FileExt
