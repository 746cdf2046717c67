#include "Version.h"

#include "Prefs.h"
#include "StringExt.h"

#include <QFile>
#include <QThread>
#include <QTimer>

int Version::compareTo(const Version &other) const
{
    return StringExt::compareVersion(version, other.version);
}

namespace FileExt {

QCoro::Task<bool> deleteWithoutException(QString path)
{
    if (!QFile::remove(path))
        co_return false;
    QThread::usleep(50);
    co_return true;
}

} // namespace FileExt

namespace GetExt {

bool isDarkMode()
{
    std::optional<std::string> mode;
    if (Prefs::isSetUp())
        mode = Prefs::instance().box_read<std::string>("themeMode");
    if (mode && *mode == "dark")
        return true;
    if (mode && *mode == "light")
        return false;
    return platformIsDark ? platformIsDark() : false;
}

} // namespace GetExt
