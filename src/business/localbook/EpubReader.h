#pragma once

#include "business/localbook/LocalBookError.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// One navigation entry of an EPUB book.
struct EpubChapter {
    std::optional<QString> title;
    std::optional<QString> contentFileName; // relative to the package document's folder
    std::optional<QString> anchor;
    std::optional<QString> htmlContent; // the content file's markup
    QList<EpubChapter> subChapters;
};

struct EpubBook {
    std::optional<QString> author;
    std::optional<QImage> cover;
    QList<EpubChapter> chapters;
    // Entries of the chapters left out for their size (archive paths): their chapters have no text.
    QStringList tooLarge;
};

// An EPUB file that cannot be read; without a fault named, one that cannot be read for a reason
// other than its content.
struct EpubError : LocalBookError {
    using LocalBookError::LocalBookError;
    explicit EpubError(const std::string &detail)
        : LocalBookError(LocalFault::unreadable, detail)
    {
    }
};

// Reads EPUB 2 and EPUB 3 files from memory: the container through libarchive, the container
// and package documents and the NCX through libxml2, the navigation document and the XHTML
// content through the bounded gumbo parse of the one base (HtmlTree).
// Entries only ever live in memory; their names are matched, never joined to a folder.
namespace EpubReader {

struct Limits {
    qsizetype maxEntries = 20000;
    qint64 maxEntrySize = 64LL << 20;
    qint64 maxTotalSize = 512LL << 20;
    int maxNavDepth = 256; // entries nested deeper are kept, flattened into their ancestor at this depth
};

// Throws EpubError when the bytes are no readable EPUB.
EpubBook read(const QByteArray &bytes, const Limits &limits = {});

// The plain text of XHTML markup: the body's text with block elements on their own lines,
// scripts and styles left out.
QString htmlText(const QString &html);

} // namespace EpubReader
