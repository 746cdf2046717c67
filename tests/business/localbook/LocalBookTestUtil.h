#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace localbooktest {

struct ZipEntry {
    QString name;
    QByteArray data;
    qint64 declaredSize = -1; // -1: the data's size
};

// A ZIP file's bytes, written with libarchive (stored, or deflated when `compress`).
QByteArray zip(const QList<ZipEntry> &entries, bool compress = true);

// One chapter of a made EPUB: its navigation title, its XHTML body and its depth in the
// navigation (0: top level; a chapter one deeper than the one before is its child).
struct EpubChapter {
    QString title;
    QString body;
    int depth = 0;
};

// An EPUB 3 file's bytes titled `title`: each chapter in its own XHTML file, in reading order,
// and a navigation document nested by the chapters' depths.
QByteArray epub(const QString &title, const QList<EpubChapter> &chapters);

// Writes bytes into the book folder under `name`; the path.
QString writeBookFile(const QString &name, const QByteArray &data);

// Points the data folders into the test home, makes the shared script engine detect charsets
// sets up the preferences and makes the chapter road's waits return at once.
void setUpServices();

} // namespace localbooktest
