#pragma once

#include "tests/business/localbook/LocalBookTestUtil.h"

#include "business/localbook/BookOnEpub.h"

#include <QStringList>

namespace readertest {

// An EPUB in the book folder titled "Spring" whose chapters "One", "Two", ... have the given
// XHTML bodies; the book as the shelf lists it.
inline Book writeEpubBook(const QString &fileName, const QStringList &bodies)
{
    static const char *const names[] = { "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight" };
    QList<localbooktest::EpubChapter> chapters;
    for (int i = 0; i < bodies.size() && i < 8; ++i)
        chapters.append({ QLatin1String(names[i]), bodies.at(i) });
    localbooktest::writeBookFile(fileName, localbooktest::epub(QStringLiteral("Spring"), chapters));
    return bookFromEpub(fileName);
}

} // namespace readertest
