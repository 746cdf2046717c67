/*
 * Sorts books into families by looking at the start of their addresses and, failing that, at a
 * file extension. Everything that is not in the network list counts as local, unsupported books
 * included.
 */
#include "business/book/BookFamily.h"

#include "models/Book.h"

namespace BookFamilies {

const QList<BookFamily> &networks()
{
    static const QList<BookFamily> list { BookFamily::source, BookFamily::web };
    return list;
}

bool isNetwork(BookFamily family)
{
    return networks().contains(family);
}

bool isLocal(BookFamily family)
{
    return !isNetwork(family);
}

namespace {

// The text from the last dot of the last path segment, lower-cased; empty without a dot.
QString extensionOf(const QString &path)
{
    // Both separators count, so a path may use either style. A dot before the last separator
    // belongs to a folder: "/a.b/c" gives an empty extension, "/a/B.TXT" gives ".txt".
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot).toLower();
}

} // namespace

BookFamily of(const Book &book)
{
    // The origin is tested before bookUrl, so a book with both addresses starting with "http" is a
    // source book.
    if (book.origin.startsWith(QLatin1String("http")))
        return BookFamily::source;
    if (book.bookUrl.startsWith(QLatin1String("http")))
        return BookFamily::web;
    const QString ext = extensionOf(book.origin);
    if (ext == QLatin1String(".txt"))
        return BookFamily::txt;
    if (ext == QLatin1String(".epub"))
        return BookFamily::epub;
    return BookFamily::unsupported;
}

QString name(BookFamily family)
{
    switch (family) {
    case BookFamily::source:
        return QStringLiteral("source");
    case BookFamily::web:
        return QStringLiteral("web");
    case BookFamily::txt:
        return QStringLiteral("txt");
    case BookFamily::epub:
        return QStringLiteral("epub");
    case BookFamily::unsupported:
        break;
    }
    return QStringLiteral("unsupported");
}

} // namespace BookFamilies
