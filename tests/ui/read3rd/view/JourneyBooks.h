#pragma once

#include "tests/business/localbook/LocalBookTestUtil.h"

#include "business/localbook/BookOnEpub.h"

#include <QStringList>

namespace readertest {

// An EPUB in the book folder titled "Spring" whose chapters "One", "Two", ... have the given
// XHTML bodies; the book as the shelf lists it.
inline Book writeEpubBook(const QString &fileName, const QStringList &bodies)
{
    const QByteArray container = R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>)";
    static const char *const names[] = { "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight" };
    QString manifest;
    QString spine;
    QString toc;
    QList<localbooktest::ZipEntry> entries { { QStringLiteral("mimetype"), "application/epub+zip" },
        { QStringLiteral("META-INF/container.xml"), container } };
    for (int i = 0; i < bodies.size() && i < 8; ++i) {
        const QString file = QStringLiteral("c%1.xhtml").arg(i + 1);
        manifest += QStringLiteral("<item id=\"c%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>\n")
                        .arg(i + 1)
                        .arg(file);
        spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(i + 1);
        toc += QStringLiteral("<li><a href=\"%1\">%2</a></li>").arg(file, QLatin1String(names[i]));
        entries.append({ QStringLiteral("OEBPS/") + file,
            (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html "
                            "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>")
                + bodies[i] + QStringLiteral("</body></html>"))
                .toUtf8() });
    }
    const QString opf = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Spring</dc:title></metadata>
  <manifest>
    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
    %1</manifest>
  <spine>%2</spine>
</package>)")
                            .arg(manifest, spine);
    const QString nav = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>
<nav epub:type="toc"><ol>%1</ol></nav>
</body></html>)")
                            .arg(toc);
    entries.append({ QStringLiteral("OEBPS/content.opf"), opf.toUtf8() });
    entries.append({ QStringLiteral("OEBPS/nav.xhtml"), nav.toUtf8() });
    localbooktest::writeBookFile(fileName, localbooktest::zip(entries));
    return bookFromEpub(fileName);
}

} // namespace readertest
