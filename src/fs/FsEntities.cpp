#include "FsEntities.h"

#include "PrivateFolder.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

QString FsEntities::doc;
QString FsEntities::tmp;
std::optional<QString> FsEntities::library;
QString FsEntities::cache;
QString FsEntities::support;

namespace {

QString join(const QString &parent, const QString &name)
{
    return parent + QLatin1Char('/') + name;
}

// Older versions kept these directly in the documents folder.
void moveLegacyLayout(const QString &documents, const QString &dataFolder)
{
    // Only an older layout holds the preferences file directly in the documents folder;
    // without it the same-named folders there belong to the user.
    if (!QFileInfo(join(documents, QStringLiteral("GetStorage.gs"))).isFile())
        return;
    for (const char *name : {"book", "cover", "data", "download", "font", "image", "onnx", "own", "theme"}) {
        const QString from = join(documents, QLatin1String(name));
        if (QFileInfo(from).isDir() && !QDir().rename(from, join(dataFolder, QLatin1String(name))))
            throw std::runtime_error(QString("cannot move " + from + " into " + dataFolder).toStdString());
    }
    for (const char *name : {"GetStorage.bak", "GetStorage.gs"}) {
        const QString from = join(documents, QLatin1String(name));
        if (QFileInfo(from).isFile() && !QFile::rename(from, join(dataFolder, QLatin1String(name))))
            throw std::runtime_error(QString("cannot move " + from + " into " + dataFolder).toStdString());
    }
}

} // namespace

void FsEntities::initDirsSync()
{
    // Without a home every folder below would land at the file-system root.
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home) || QDir::cleanPath(home) == QLatin1String("/"))
        throw std::runtime_error("HOME is not set to a home folder; the app needs one for its data");
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    doc = join(documents, kDataFolderName);
    if (!QFileInfo::exists(doc)) {
        if (!QDir().mkpath(doc))
            throw std::runtime_error(QString("cannot create the data folder " + doc).toStdString());
        moveLegacyLayout(documents, doc);
    }

    // A folder of our own inside the temporary directory, readable by this user only.
    tmp = PrivateFolder::ensure(join(QDir::tempPath(), QStringLiteral("com.brevan.reader-%1").arg(::getuid())));

    library.reset(); // no library directory on the desktop

    // Folders of our own under the user's cache and data roots, never the shared roots.
    cache = join(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), kDataFolderName);
    support = join(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), kDataFolderName);
    if (!QFileInfo(support).isDir() && !QDir().mkpath(support))
        qInfo().noquote() << "support dir create failed: " + QStringLiteral("cannot create ") + support;

    // The data folder's own sub-folders (each is also made again on use when deleted).
    for (const char *name : {"book", "content", "cover", "data", "font", "image", "onnx", "theme"})
        QDir().mkpath(join(doc, QLatin1String(name)));

    qInfo().noquote() << QStringLiteral("doc: %1\ntmp: %2\ncache: %3\nsupport: %4").arg(doc, tmp, cache, support);
}

QCoro::Task<void> FsEntities::initDirs()
{
    initDirsSync();
    co_return;
}

const QStringList &FsEntities::canNetSyncPrefixes()
{
    static const QStringList prefixes{QStringLiteral(".cookies"), QStringLiteral("book"),  QStringLiteral("data"),
                                      QStringLiteral("font"),     QStringLiteral("image"), QStringLiteral("theme"),
                                      QStringLiteral("GetStorage")};
    return prefixes;
}

bool FsEntities::canNetSync(const QString &path)
{
    const QString rel = QDir(doc).relativeFilePath(path);
    for (const QString &p : canNetSyncPrefixes())
        if (rel.startsWith(p))
            return true;
    return false;
}
