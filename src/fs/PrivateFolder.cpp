/*
 * Makes and checks folders by owner and mode with POSIX calls. ensure() insists on a private
 * folder and switches to a new name if need be, while makeOwn() keeps the given path and tightens
 * it.
 */
#include "fs/PrivateFolder.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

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
    // lstat does not follow links, so a link to a private folder fails the folder test.
    if (::lstat(path.toLocal8Bit().constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0777) == 0700;
}

QString ensure(const QString &wanted)
{
    const QByteArray local = wanted.toLocal8Bit();
    if (::mkdir(local.constData(), 0700) == 0 || isPrivate(wanted)) {
        // Checked even after a successful mkdir, as the umask may have taken bits from 0700.
        if (isPrivate(wanted))
            return wanted;
    }
    // Taken by another user, a link, or open to others: never used; a fresh one instead.
    qWarning().noquote() << "-->" << wanted << "is not this user's private folder; using a fresh one";
    // mkdtemp creates the folder with mode 0700 and writes the chosen name over the X's in this
    // buffer.
    QByteArray pattern = local + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error(std::string("cannot create a private folder next to ") + local.constData());
    return QString::fromLocal8Bit(pattern);
}

bool makeOwn(const QString &path)
{
    const QByteArray local = path.toLocal8Bit();
    QDir().mkpath(QFileInfo(path).path());
    if (::mkdir(local.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {
    };
    if (::stat(local.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // An owned folder with mode 0755 becomes 0700; another owner's is left as it is.
    if (st.st_uid == ::getuid() && (st.st_mode & 077) != 0)
        ::chmod(local.constData(), st.st_mode & 0700);
    return true;
}

} // namespace PrivateFolder
