#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// Confined extraction of ZIP and TAR archives (plain, gzip, bzip2 or xz), for every archive that
// comes from outside: imports, voice packs, themes and restores.
namespace ArchiveExtract {

class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

struct Limits {
    int maxEntries = 5000;
    qint64 maxEntryBytes = 512LL * 1024 * 1024;
    qint64 maxTotalBytes = 2LL * 1024 * 1024 * 1024;
};

// Whether the name ends in an extension `extract` reads: zip (also "bzip"), tar, tar.gz, tgz,
// tar.bz2, tbz, tar.xz, txz (any case).
bool isSupported(const QString &archivePath);

// Extracts the files and folders of the archive into `target` (made when missing) and answers
// the relative paths of the files placed, in archive order. Throws Error, with nothing placed,
// for a name it cannot read, a damaged or cut archive, an entry that is a link, a device or a
// pipe, an entry name that is absolute or climbs out with "..", and an archive past a limit.
// The entries go to a staging folder first and are moved in only once the whole archive is
// read; a file of the same name in `target` is replaced.
QStringList extract(const QString &archivePath, const QString &target, const Limits &limits = {});

// The names of the file entries of a ZIP archive ("/" as separator), folders left out, in
// archive order. Throws Error for a file that is no readable ZIP.
QStringList listFiles(const QString &zipPath);

} // namespace ArchiveExtract
