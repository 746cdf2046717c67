#include "fs/FsEntities.h"

#include "context/AppContext.h"
#include "fs/PrivateFolder.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <stdexcept>
#include <variant>

#include <unistd.h>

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
    for (const char *name : { "book", "cover", "data", "download", "font", "image", "onnx", "own", "theme" }) {
        const QString from = join(documents, QLatin1String(name));
        if (QFileInfo(from).isDir() && !QDir().rename(from, join(dataFolder, QLatin1String(name))))
            throw std::runtime_error(QString("cannot move " + from + " into " + dataFolder).toStdString());
    }
    for (const char *name : { "GetStorage.bak", "GetStorage.gs" }) {
        const QString from = join(documents, QLatin1String(name));
        if (QFileInfo(from).isFile() && !QFile::rename(from, join(dataFolder, QLatin1String(name))))
            throw std::runtime_error(QString("cannot move " + from + " into " + dataFolder).toStdString());
    }
}

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString wantedTmp()
{
    return join(QDir::tempPath(), QStringLiteral("com.brevan.reader-%1").arg(::getuid()));
}

// The roots of the current context.
struct DirsSlot {
    FsEntities::Dirs dirs;
};

FsEntities::Dirs &currentDirs()
{
    return AppContext::current()
        .get<DirsSlot>([] {
            // Not started up: the paths of the environment; the private temporary folder is
            // made here as it may get another name.
            FsEntities::Dirs d;
            d.doc = join(documentsFolder(), FsEntities::kDataFolderName);
            d.tmp = PrivateFolder::ensure(wantedTmp());
            d.cache = join(
                QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), FsEntities::kDataFolderName);
            d.support = join(
                QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), FsEntities::kDataFolderName);
            return std::make_unique<DirsSlot>(DirsSlot { std::move(d) });
        })
        .dirs;
}

void adopt(const FsEntities::Dirs &d)
{
    currentDirs() = d;
    qInfo().noquote()
        << QStringLiteral("doc: %1\ntmp: %2\ncache: %3\nsupport: %4").arg(d.doc, d.tmp, d.cache, d.support);
}

} // namespace

QString FsEntities::doc()
{
    return currentDirs().doc;
}

QString FsEntities::tmp()
{
    return currentDirs().tmp;
}

std::optional<QString> FsEntities::library()
{
    return currentDirs().library;
}

QString FsEntities::cache()
{
    return currentDirs().cache;
}

QString FsEntities::support()
{
    return currentDirs().support;
}

FsEntities::Dirs FsEntities::makeDirs()
{
    // Without a home every folder below would land at the file-system root.
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home) || QDir::cleanPath(home) == QLatin1String("/"))
        throw std::runtime_error("HOME is not set to a home folder; the app needs one for its data");
    Dirs d;
    const QString documents = documentsFolder();
    d.doc = join(documents, kDataFolderName);
    // The data and support folders are this user's alone (0700), an older one's mode tightened.
    const bool fresh = !QFileInfo::exists(d.doc);
    if (!PrivateFolder::makeOwn(d.doc))
        throw std::runtime_error(QString("cannot create the data folder " + d.doc).toStdString());
    if (fresh)
        moveLegacyLayout(documents, d.doc);

    // A folder of our own inside the temporary directory, readable by this user only.
    d.tmp = PrivateFolder::ensure(wantedTmp());

    d.library.reset(); // no library directory on the desktop

    // Folders of our own under the user's cache and data roots, never the shared roots.
    d.cache = join(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), kDataFolderName);
    d.support = join(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), kDataFolderName);
    if (!PrivateFolder::makeOwn(d.support))
        qInfo().noquote() << "support dir create failed: " + QStringLiteral("cannot create ") + d.support;

    // The data folder's own sub-folders (each is also made again on use when deleted).
    for (const char *name : { "book", "content", "cover", "data", "font", "image", "onnx", "theme" })
        QDir().mkpath(join(d.doc, QLatin1String(name)));
    return d;
}

void FsEntities::initDirsSync()
{
    adopt(makeDirs());
}

QCoro::Task<void> FsEntities::initDirs()
{
    // A data folder already there needs a few checks and at most some small folders: done here,
    // without a hop to a worker and back. A first start may move an older layout: a worker's job.
    if (QFileInfo(join(documentsFolder(), kDataFolderName)).isDir()) {
        initDirsSync();
        co_return;
    }
    // An error crosses the thread as text: a future keeps only its own exception type.
    using Outcome = std::variant<Dirs, std::string>;
    const QFuture<Outcome> work = QtConcurrent::run([]() -> Outcome {
        try {
            return makeDirs();
        } catch (const std::exception &e) {
            return std::string(e.what());
        }
    });
    const Outcome outcome = co_await work;
    if (const auto *error = std::get_if<std::string>(&outcome))
        throw std::runtime_error(*error);
    adopt(std::get<Dirs>(outcome));
}

const QStringList &FsEntities::canNetSyncPrefixes()
{
    static const QStringList prefixes { QStringLiteral(".cookies"), QStringLiteral("book"), QStringLiteral("data"),
        QStringLiteral("font"), QStringLiteral("image"), QStringLiteral("theme"), QStringLiteral("GetStorage") };
    return prefixes;
}

bool FsEntities::canNetSync(const QString &path)
{
    const QString rel = QDir(doc()).relativeFilePath(path);
    for (const QString &p : canNetSyncPrefixes())
        if (rel.startsWith(p))
            return true;
    return false;
}
