/*
 * Turns a folder name and an optional root into a path, making the folder on the way; the other
 * lookups go through directory().
 */
#include "fs/Folder.h"

#include "fs/FsEntities.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

QString Folder::directory() const
{
    // Without a base the data folder is looked up on each call, so the object follows the current
    // context.
    QString path = base.value_or(FsEntities::doc());
    // Before the folders are set up a relative name would land in the file-system root.
    if (path.isEmpty())
        throw std::runtime_error("the data folder is not set up");
    if (!name.isEmpty())
        path += QLatin1Char('/') + name;
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        throw std::runtime_error(QString("cannot create folder " + path).toStdString());
    return path;
}

QString Folder::filePath(const QString &fileName) const
{
    return directory() + QLatin1Char('/') + fileName;
}

// Looking for a file also creates its folder, and throws when directory() does.
bool Folder::existsSync(const QString &fileName) const
{
    return QFileInfo::exists(filePath(fileName));
}

// The arguments go straight to the constructor. An empty name means the root itself; temp and
// voice pass a root, which is read when the factory is called and then kept in the object.
#define READER_FOLDER(fn, ...)                                                                                         \
    Folder Folder::fn()                                                                                                \
    {                                                                                                                  \
        return Folder(__VA_ARGS__);                                                                                    \
    }

READER_FOLDER(doc, QString())
READER_FOLDER(data, QStringLiteral("data"))
READER_FOLDER(content, QStringLiteral("content"))
READER_FOLDER(book, QStringLiteral("book"))
READER_FOLDER(cover, QStringLiteral("cover"))
READER_FOLDER(font, QStringLiteral("font"))
READER_FOLDER(image, QStringLiteral("image"))
READER_FOLDER(theme, QStringLiteral("theme"))
READER_FOLDER(onnx, QStringLiteral("onnx"))
READER_FOLDER(temp, QStringLiteral("reader"), FsEntities::tmp())
READER_FOLDER(voice, QStringLiteral("voice"), FsEntities::cache())
