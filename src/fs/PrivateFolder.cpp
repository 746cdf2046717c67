#include "fs/PrivateFolder.h"

#include <QByteArray>
#include <QDebug>

#include <stdexcept>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFolder {

bool isPrivate(const QString &path)
{
    struct stat st {
    };
    if (::lstat(path.toLocal8Bit().constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0777) == 0700;
}

QString ensure(const QString &wanted)
{
    const QByteArray local = wanted.toLocal8Bit();
    if (::mkdir(local.constData(), 0700) == 0 || isPrivate(wanted)) {
        if (isPrivate(wanted))
            return wanted;
    }
    // Taken by another user, a link, or open to others: never used; a fresh one instead.
    qWarning().noquote() << "-->" << wanted << "is not this user's private folder; using a fresh one";
    QByteArray pattern = local + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error(std::string("cannot create a private folder next to ") + local.constData());
    return QString::fromLocal8Bit(pattern);
}

} // namespace PrivateFolder
