/*
 * Turns the bytes of an EPUB archive into an author, a cover and a tree of chapters with their
 * markup. Data moves one way: the archive is unpacked into a map of entries, the package document
 * found through the container gives the manifest and spine, and a NavBuilder makes chapters from
 * them. Three sources of chapters are tried in turn, the navigation document, the NCX and the
 * spine, until one gives a chapter. Chapters first get the whole text of their file; a last pass,
 * which needs the finished list, cuts shared files at the anchors. A broken archive or package
 * throws, while an unusable cover or navigation file is passed over.
 */
#include "business/localbook/EpubReader.h"

#include "business/encoding/Encoding.h"
#include "core/HtmlTree.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace EpubReader {

namespace {

// An archive path without "." and ".." segments; none when it is absolute or climbs out.
std::optional<QString> normalized(const QString &path)
{
    // A colon is refused anywhere, which rules out drive letters and URL schemes such as "http:".
    // Archive names and links both come through here, so both end in the same form and can be
    // compared as plain strings.
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) || path.contains(QLatin1Char(':')))
        return std::nullopt;
    QStringList out;
    for (const QString &seg : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (seg == QLatin1String("."))
            continue;
        // A ".." takes back the segment before it: "text/../img/a.png" gives "img/a.png", while
        // "../a.png" has nothing to take back and is refused.
        if (seg == QLatin1String("..")) {
            if (out.isEmpty())
                return std::nullopt;
            out.removeLast();
            continue;
        }
        out.append(seg);
    }
    if (out.isEmpty())
        return std::nullopt;
    return out.join(QLatin1Char('/'));
}

// The result has no trailing slash, and is empty for a file at the archive's root; callers test
// for empty before they add a separator.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// A link of a document in `folder` to another entry: its archive path and its anchor.
struct Link {
    QString path;
    std::optional<QString> anchor;
};

// Gives no link when the target has no file part or leaves the archive. With folder "OEBPS/text",
// "../c1.xhtml#s2" gives the path "OEBPS/c1.xhtml" and the anchor "s2".
std::optional<Link> resolveLink(const QString &folder, const QString &href)
{
    QString target = href.trimmed();
    std::optional<QString> anchor;
    const qsizetype hash = target.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        const QString a = target.mid(hash + 1);
        // A bare trailing "#" counts as no anchor, so the entry is treated as starting at the top
        // of its file.
        if (!a.isEmpty())
            anchor = QUrl::fromPercentEncoding(a.toUtf8());
        target.truncate(hash);
    }
    if (target.isEmpty())
        return std::nullopt;
    // Decoding comes after the cut at "#", so that an encoded "%23" stays part of the file name,
    // and before normalized(), so that encoded dots and slashes go through its checks too.
    target = QUrl::fromPercentEncoding(target.toUtf8());
    const std::optional<QString> path = normalized(folder.isEmpty() ? target : folder + QLatin1Char('/') + target);
    if (!path)
        return std::nullopt;
    return Link { *path, anchor };
}

// ---- the container ----

// The archive's entries by path; those over the entry bound are left out and named apart.
struct Entries : QHash<QString, QByteArray> {
    QSet<QString> tooLarge;
};

// libarchive may have no message to give, and building a std::string from a null pointer is
// undefined, hence the fallback text.
std::string errorText(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? text : "unknown error";
}

// Unpacks the regular files into memory under three bounds. Too many entries or too much content
// in total ends the read with an error, while a single file over its own bound is only left out,
// so the rest of the book stays readable.
Entries readEntries(const QByteArray &bytes, const Limits &limits)
{
    if (bytes.isEmpty())
        throw EpubError(LocalFault::empty, "empty file");
    // The deleter frees the archive on the throwing paths as well. The archive reads straight from
    // `bytes`, which must stay alive and unchanged until then.
    std::unique_ptr<archive, int (*)(archive *)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_memory(a.get(), bytes.constData(), size_t(bytes.size())) != ARCHIVE_OK)
        throw EpubError(LocalFault::damaged, "not a ZIP archive: " + errorText(a.get()));
    Entries entries;
    qsizetype count = 0;
    qint64 total = 0;
    archive_entry *entry = nullptr;
    int r = ARCHIVE_OK;
    // A header read with a warning is still usable and is handled like a good one; other results
    // end the loop and are told apart after it.
    while ((r = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        // Folders and entries with refused names count too, since the check stands before the
        // filters.
        if (++count > limits.maxEntries)
            throw EpubError(LocalFault::tooLarge, "too many entries");
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        // The UTF-8 name is preferred; when libarchive cannot give one, the stored bytes are read
        // as UTF-8 instead. An entry without a usable name is skipped.
        const char *utf8 = archive_entry_pathname_utf8(entry);
        const char *raw = utf8 ? utf8 : archive_entry_pathname(entry);
        const std::optional<QString> name = raw ? normalized(QString::fromUtf8(raw)) : std::nullopt;
        if (!name)
            continue;
        const auto leaveOut = [&](qint64 size) {
            qWarning().noquote() << QStringLiteral("EpubReader: entry %1 of %2 bytes or more is over the bound of %3, "
                                                   "left out")
                                        .arg(*name)
                                        .arg(size)
                                        .arg(limits.maxEntrySize);
            entries.tooLarge.insert(*name);
        };
        // A declared size over the bound saves the unpacking. The size may be absent from the
        // header, so the loop below also counts the bytes it really gets.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.maxEntrySize) {
            leaveOut(archive_entry_size(entry));
            continue;
        }
        QByteArray data;
        char buffer[64 * 1024];
        bool keep = true;
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
            if (n == 0)
                break;
            // A fatal error means the archive cannot be read further. A lesser one drops this
            // entry alone, and the loop goes on with the next header.
            if (n < 0) {
                if (n == ARCHIVE_FATAL)
                    throw EpubError(LocalFault::damaged, "damaged archive: " + errorText(a.get()));
                keep = false;
                break;
            }
            // Checked before the append, so the buffer does not grow past the bound; an entry of
            // exactly maxEntrySize bytes is still kept.
            if (data.size() + n > limits.maxEntrySize) {
                leaveOut(data.size() + n);
                keep = false;
                break;
            }
            data.append(buffer, n);
        }
        if (!keep)
            continue;
        // Only kept entries add to the total. The check stands before the insert, so at most one
        // entry beyond the total is held in memory when it throws.
        total += data.size();
        if (total > limits.maxTotalSize)
            throw EpubError(LocalFault::tooLarge, "archive content too large");
        // When two entries normalize to the same path, the later one replaces the earlier, though
        // both have been added to the total.
        entries.insert(*name, std::move(data));
    }
    // Anything but a clean end of the archive is an error, so a file cut short is not taken for a
    // smaller complete book.
    if (r != ARCHIVE_EOF)
        throw EpubError(LocalFault::damaged, "damaged archive: " + errorText(a.get()));
    return entries;
}

// ---- XML documents ----

using XmlDoc = std::unique_ptr<xmlDoc, void (*)(xmlDoc *)>;

// Recovery mode gives a tree for markup with errors as far as libxml2 can build one, and network
// access is off. The result can be null, and so can the root of a document, so callers check both.
XmlDoc parseXml(const QByteArray &bytes)
{
    XmlDoc doc(xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_RECOVER),
        xmlFreeDoc);
    return doc;
}

// Compares the local name, case-sensitively: with its prefix declared, "dc:creator" matches
// "creator". A null node is simply no match, so callers can pass a lookup result on without a
// test.
bool isNamed(const xmlNode *n, const char *name)
{
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0;
}

// Looks at direct children only, in document order. A null parent gives an empty list, which lets
// calls be chained through an element that may be missing.
std::vector<xmlNode *> childrenNamed(const xmlNode *parent, const char *name)
{
    std::vector<xmlNode *> out;
    if (!parent)
        return out;
    for (xmlNode *c = parent->children; c; c = c->next)
        if (isNamed(c, name))
            out.push_back(c);
    return out;
}

xmlNode *childNamed(const xmlNode *parent, const char *name)
{
    const auto list = childrenNamed(parent, name);
    return list.empty() ? nullptr : list.front();
}

// The first element of that name in document order (breadth-limited by libxml2's own depth cap).
xmlNode *findFirst(xmlNode *node, const char *name)
{
    // An explicit stack replaces recursion because navigation files may be parsed without
    // libxml2's depth limit, and deep nesting would otherwise use up the call stack.
    std::vector<xmlNode *> stack { node };
    while (!stack.empty()) {
        xmlNode *n = stack.back();
        stack.pop_back();
        if (!n)
            continue;
        if (isNamed(n, name))
            return n;
        std::vector<xmlNode *> kids;
        for (xmlNode *c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                kids.push_back(c);
        // Pushed in reverse so that the first child is popped next, which keeps the walk in
        // document order.
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return nullptr;
}

// xmlGetProp matches the name whatever its namespace, so "type" also finds "epub:type". A missing
// attribute and an empty one both come back as an empty string.
QString attr(const xmlNode *n, const char *name)
{
    xmlChar *v = xmlGetProp(n, BAD_CAST name);
    if (!v)
        return {};
    const QString out = QString::fromUtf8(reinterpret_cast<const char *>(v));
    // libxml2 hands out its own allocated copy, which has to be released with xmlFree once the
    // QString holds the text.
    xmlFree(v);
    return out;
}

// Joins the text of the node and its descendants and collapses whitespace, so a label broken over
// several indented lines becomes one line.
QString textOf(const xmlNode *n)
{
    xmlChar *v = xmlNodeGetContent(n);
    if (!v)
        return {};
    const QString out = QString::fromUtf8(reinterpret_cast<const char *>(v)).simplified();
    xmlFree(v);
    return out;
}

// ---- the package ----

struct Item {
    // The path is the full archive path worked out from the href, ready for a lookup in Entries.
    QString path, mediaType, properties;
};

// The spine, tocId and coverId hold manifest ids, not paths. They may name items the manifest does
// not have, so a lookup has to allow for a miss.
struct Package {
    QString folder;
    QHash<QString, Item> manifest;
    QStringList spine;
    QString tocId;
    std::optional<QString> author;
    QString coverId;
};

// Follows the container to the package document and gathers what the chapters and cover need.
// Throws notEpub when either is missing or the root is not a package element; missing metadata,
// manifest or spine just leaves its fields empty.
Package readPackage(const Entries &entries)
{
    const auto container = entries.constFind(QStringLiteral("META-INF/container.xml"));
    if (container == entries.cend())
        throw EpubError(LocalFault::notEpub, "no META-INF/container.xml");
    XmlDoc cdoc = parseXml(*container);
    xmlNode *rootfile = cdoc ? findFirst(xmlDocGetRootElement(cdoc.get()), "rootfile") : nullptr;
    const std::optional<QString> opfPath = rootfile ? normalized(attr(rootfile, "full-path")) : std::nullopt;
    // A package document left out for its size is not in the entries either, so it ends here as
    // well.
    if (!opfPath || !entries.contains(*opfPath))
        throw EpubError(LocalFault::notEpub, "no package document");
    XmlDoc doc = parseXml(entries.value(*opfPath));
    xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!isNamed(root, "package"))
        throw EpubError(LocalFault::notEpub, "damaged package document");

    Package p;
    p.folder = folderOf(*opfPath);
    if (xmlNode *metadata = childNamed(root, "metadata")) {
        QStringList authors;
        for (xmlNode *c : childrenNamed(metadata, "creator"))
            if (const QString t = textOf(c); !t.isEmpty())
                authors << t;
        if (!authors.isEmpty())
            p.author = authors.join(QStringLiteral(", "));
        // The EPUB 2 way to name a cover: a meta element whose content is a manifest id. With
        // several, the last one counts.
        for (xmlNode *m : childrenNamed(metadata, "meta"))
            if (attr(m, "name") == QLatin1String("cover"))
                p.coverId = attr(m, "content");
    }
    for (xmlNode *item : childrenNamed(childNamed(root, "manifest"), "item")) {
        // Links in the package are relative to its own folder. An item whose href does not resolve
        // is dropped, so the manifest holds usable paths only.
        const std::optional<Link> link = resolveLink(p.folder, attr(item, "href"));
        if (link)
            p.manifest.insert(attr(item, "id"), { link->path, attr(item, "media-type"), attr(item, "properties") });
    }
    if (xmlNode *spine = childNamed(root, "spine")) {
        p.tocId = attr(spine, "toc");
        for (xmlNode *ref : childrenNamed(spine, "itemref"))
            p.spine << attr(ref, "idref");
    }
    // The EPUB 3 cover property is looked up after the meta element and replaces what that gave.
    // Properties are a space-separated list, so they are compared word by word rather than by
    // substring.
    for (auto it = p.manifest.cbegin(); it != p.manifest.cend(); ++it)
        if (it->properties.split(QLatin1Char(' ')).contains(QLatin1String("cover-image")))
            p.coverId = it.key();
    return p;
}

std::optional<QImage> readCover(const Entries &entries, const Package &p)
{
    const auto item = p.manifest.constFind(p.coverId);
    // The test for an empty id is needed because an item without an id sits in the manifest under
    // the empty key and would otherwise be taken as the cover.
    if (p.coverId.isEmpty() || item == p.manifest.cend() || !entries.contains(item->path))
        return std::nullopt;
    // The image format is detected from the data, not from the manifest's media type.
    QImage image = QImage::fromData(entries.value(item->path));
    if (image.isNull())
        return std::nullopt;
    return image;
}

// ---- navigation ----

// Markup text by the charset its XML declaration or meta element names (UTF-8 without one).
QString decodeMarkup(const QByteArray &bytes)
{
    static const QRegularExpression declared(QStringLiteral("(?:encoding|charset)\\s*=\\s*[\"']?([A-Za-z0-9._:-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // A byte order mark is checked first: in UTF-16 the letters of a declaration are separated by
    // zero bytes, so the pattern below could not match it.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return encodeBytes(bytes, QStringLiteral("utf-16"));
    // Only the first 1024 bytes are searched. Latin-1 maps every byte to a character, so the
    // search works before the real charset is known, and the first match wins: an XML declaration
    // goes before a meta element.
    const QRegularExpressionMatch m = declared.match(QString::fromLatin1(bytes.left(1024)));
    return encodeBytes(bytes, m.hasMatch() ? m.captured(1) : QStringLiteral("utf-8"));
}

// A navigation file as XML, its nesting bounded only by its size where it declares no entity
// (libxml2's 256-level cap also guards entity expansion); null when the parser stopped early.
// `wellFormed`: null unless the document is well-formed XML (no recovery from errors).
XmlDoc parseNavigationXml(const QByteArray &bytes, bool wellFormed = false)
{
    const QString text = decodeMarkup(bytes);
    const QByteArray utf8 = text.toUtf8();
    // The text has been converted to UTF-8 by now, so the encoding its declaration still names
    // would be wrong and has to be ignored.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;
    if (!wellFormed)
        options |= XML_PARSE_RECOVER;
    if (!text.contains(QLatin1String("<!ENTITY")))
        options |= XML_PARSE_HUGE;
    const std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxt *)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!context)
        return XmlDoc(nullptr, xmlFreeDoc);
    // The tree is owned from the start, so a partial one is freed when the check below rejects it.
    XmlDoc doc(
        xmlCtxtReadMemory(context.get(), utf8.constData(), int(utf8.size()), nullptr, "UTF-8", options), xmlFreeDoc);
    // Halted before the end (or, when asked for well-formed XML, at an error): what it kept is
    // not the whole navigation.
    if (context->disableSAX || (wellFormed && !context->wellFormed))
        return XmlDoc(nullptr, xmlFreeDoc);
    return doc;
}

// Tags are matched exactly, in lower case.
bool isBlock(const QString &tag)
{
    static const QSet<QString> kBlocks { "p", "div", "br", "h1", "h2", "h3", "h4", "h5", "h6", "li", "tr", "section",
        "article", "blockquote", "pre", "hr", "table", "ul", "ol", "dt", "dd", "header", "footer", "aside", "figure",
        "figcaption" };
    return kBlocks.contains(tag);
}

// The text under a node, block elements on their own lines; scripts, styles and the head left
// out (walked without recursion).
QString nodeText(const HtmlNode *root)
{
    QString out;
    struct Step {
        const HtmlNode *node;
        bool closing;
    };
    // A block is visited twice, once to open and once to close, with a line break each time:
    // "<p>a</p><p>b</p>" gives "\na\n\nb\n".
    std::vector<Step> stack { { root, false } };
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const HtmlNode *n = step.node;
        if (n->type == HtmlNode::Type::Text) {
            out += n->text;
            continue;
        }
        if (n->type == HtmlNode::Type::Comment)
            continue;
        if (n->isElement()) {
            static const QSet<QString> kSkipped { "script", "style", "head", "title", "template" };
            if (kSkipped.contains(n->tag))
                continue;
            if (isBlock(n->tag)) {
                out += u'\n';
                if (step.closing)
                    continue;
                // Pushed before the children, so it is popped after them and the closing break
                // follows their text.
                stack.push_back({ n, true });
            }
        }
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back({ *it, false });
    }
    return out;
}

// Builds chapters from one of the navigation sources and remembers, per file, the decoded markup
// and the anchors in use. Make the chapters first, then call sliceByAnchors(): anchor positions
// are cached on first use, so anchors added later to a scanned file would not be found.
class NavBuilder
{
public:
    NavBuilder(const Entries &entries, const Package &package, const Limits &limits)
        : m_entries(entries)
        , m_package(package)
        , m_limits(limits)
    {
    }

    // Makes one chapter without its children. `folder` is that of the document holding the link,
    // since links are relative to it. A link that leads nowhere still gives a chapter, so headings
    // and their children are kept.
    EpubChapter entry(std::optional<QString> title, const QString &folder, const QString &href)
    {
        EpubChapter c;
        if (title && !title->isEmpty())
            c.title = std::move(title);
        if (const std::optional<Link> link = resolveLink(folder, href)) {
            const QString prefix = m_package.folder.isEmpty() ? QString() : m_package.folder + QLatin1Char('/');
            // With the package in "OEBPS", "OEBPS/text/c1.xhtml" becomes "text/c1.xhtml"; a file
            // outside that folder keeps its full archive path.
            c.contentFileName
                = prefix.isEmpty() || !link->path.startsWith(prefix) ? link->path : link->path.mid(prefix.size());
            c.anchor = link->anchor;
            c.htmlContent = html(link->path);
            if (m_entries.tooLarge.contains(link->path) && !m_tooLarge.contains(link->path))
                m_tooLarge << link->path;
            // Recorded only when there is markup: sliceByAnchors() uses these two maps to find the
            // file and to know where it may be cut.
            if (c.htmlContent)
                m_paths.insert(*c.contentFileName, link->path);
            if (c.htmlContent && c.anchor)
                m_anchors[link->path].insert(*c.anchor);
        } else if (const std::optional<QString> a = resolveAnchorOnly(href)) {
            // With no file resolved, the anchor is kept for the caller but takes no part in the
            // slicing.
            c.anchor = a;
        }
        return c;
    }

    // An NCX that cannot be read or has no navMap gives an empty list, on which read() goes on to
    // the spine.
    QList<EpubChapter> fromNcx(const Item &ncx)
    {
        XmlDoc doc = parseNavigationXml(m_entries.value(ncx.path));
        if (!doc)
            qWarning().noquote() << QStringLiteral("EpubReader: %1 cannot be read whole, not used").arg(ncx.path);
        xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        xmlNode *map = root ? findFirst(root, "navMap") : nullptr;
        if (!map)
            return {};
        // Links are relative to the NCX itself, which need not lie in the package's folder.
        const QString folder = folderOf(ncx.path);
        const auto points = [](const xmlNode *parent) { return childrenNamed(parent, "navPoint"); };
        const auto make = [&](const xmlNode *point) {
            xmlNode *label = childNamed(point, "navLabel");
            xmlNode *text = label ? childNamed(label, "text") : nullptr;
            xmlNode *content = childNamed(point, "content");
            return entry(
                text ? std::optional(textOf(text)) : std::nullopt, folder, content ? attr(content, "src") : QString());
        };
        return nested<const xmlNode *>(map, points, make, 1);
    }

    QList<EpubChapter> fromNavDocument(const Item &nav)
    {
        // Each level of the list is two elements deep (ol, li), with room for wrappers.
        const auto tree
            = HtmlTree::parseDocument(decodeMarkup(m_entries.value(nav.path)), 4 * m_limits.maxNavDepth + 64);
        // With the default limit of 256 levels the parse allows 4 * 256 + 64 = 1088 nested
        // elements, about twice what plain lists need. A tree cut at that depth would lose entries
        // without notice, so it is not used.
        if (!tree->nestingCut())
            return fromNavTree(*tree, nav);
        // Deeper than the HTML parse goes: read as XML, as which the document is written.
        if (XmlDoc doc = parseNavigationXml(m_entries.value(nav.path), true))
            return fromNavXml(doc.get(), nav);
        qWarning().noquote() << QStringLiteral(
            "EpubReader: %1 nested too deep to be read whole and no well-formed XML, not used")
                                    .arg(nav.path);
        return {};
    }

    // The navigation of a navigation document read as XML (ol, li, a and span as in HTML).
    QList<EpubChapter> fromNavXml(xmlDoc *doc, const Item &nav)
    {
        const xmlNode *navNode = nullptr;
        std::vector<xmlNode *> stack { xmlDocGetRootElement(doc) };
        while (!stack.empty()) {
            xmlNode *n = stack.back();
            stack.pop_back();
            if (!n)
                continue;
            if (isNamed(n, "nav")) {
                // A nav element of type "toc" ends the search; until one is met, the first nav of
                // any type is held as the fallback.
                if (attr(n, "type").split(QLatin1Char(' ')).contains(QLatin1String("toc"))) {
                    navNode = n;
                    break;
                }
                if (!navNode)
                    navNode = n;
            }
            std::vector<xmlNode *> kids;
            for (xmlNode *c = n->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE)
                    kids.push_back(c);
            stack.insert(stack.end(), kids.rbegin(), kids.rend());
        }
        const xmlNode *list = navNode ? childNamed(navNode, "ol") : nullptr;
        if (!list)
            return {};
        const QString folder = folderOf(nav.path);
        // Takes either the outer list or one of its items. For an item without a list the lookup
        // gives null and so no children, which ends the descent.
        const auto items = [](const xmlNode *node) {
            if (isNamed(node, "li"))
                node = childNamed(node, "ol");
            return childrenNamed(node, "li");
        };
        const auto make = [&](const xmlNode *li) {
            // A linked entry has an "a" label; a "span" is a heading without a link and gets an
            // empty href, so it becomes a chapter with a title only.
            const xmlNode *label = childNamed(li, "a");
            if (!label)
                label = childNamed(li, "span");
            return entry(label ? std::optional(textOf(label)) : std::nullopt, folder,
                label && isNamed(label, "a") ? attr(label, "href") : QString());
        };
        return nested<const xmlNode *>(list, items, make, 1);
    }

    QList<EpubChapter> fromNavTree(const HtmlTree &tree, const Item &nav)
    {
        const HtmlNode *navNode = nullptr;
        std::vector<const HtmlNode *> stack { tree.document() };
        while (!stack.empty()) {
            const HtmlNode *n = stack.back();
            stack.pop_back();
            if (n->isElement() && n->tag == QLatin1String("nav")) {
                // HTML parsing knows no attribute namespaces here, so the prefix is part of the
                // name and has to be asked for, unlike in the XML walk.
                const QString *type = n->attribute(QStringLiteral("epub:type"));
                if (type && type->split(QLatin1Char(' ')).contains(QLatin1String("toc"))) {
                    navNode = n;
                    break;
                }
                if (!navNode)
                    navNode = n;
            }
            stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
        }
        const HtmlNode *list = navNode ? childElement(navNode, "ol") : nullptr;
        if (!list)
            return {};
        const QString folder = folderOf(nav.path);
        // The items of a list, or of the list an item holds.
        const auto items = [](const HtmlNode *node) {
            std::vector<const HtmlNode *> out;
            if (node->tag == QLatin1String("li"))
                node = childElement(node, "ol");
            if (node)
                for (const HtmlNode *li : node->children)
                    if (li->isElement() && li->tag == QLatin1String("li"))
                        out.push_back(li);
            return out;
        };
        const auto make = [&](const HtmlNode *li) {
            const HtmlNode *label = childElement(li, "a");
            if (!label)
                label = childElement(li, "span");
            // Only the href of an "a" is used below; the same attribute on a span is ignored.
            const QString *href = label ? label->attribute(QStringLiteral("href")) : nullptr;
            return entry(label ? std::optional(nodeText(label).simplified()) : std::nullopt, folder,
                href && label->tag == QLatin1String("a") ? *href : QString());
        };
        return nested<const HtmlNode *>(list, items, make, 1);
    }

    // Gives each entry the part of its file from its anchor (the file's start without one) to
    // the next anchor of an entry in the same file, so entries that share a file do not each
    // hold all of it. An anchor missing from the file leaves the entry the whole file.
    void sliceByAnchors(QList<EpubChapter> &chapters)
    {
        for (EpubChapter &c : chapters) {
            if (c.htmlContent && c.contentFileName && m_anchors.contains(m_paths.value(*c.contentFileName))) {
                const QString path = m_paths.value(*c.contentFileName);
                // Cut from the cached whole file, not from the chapter's own text, because the
                // offsets count from the start of the file.
                const QString text = m_html.value(path);
                const QList<qsizetype> &cuts = anchorOffsets(path);
                qsizetype from = 0;
                if (c.anchor) {
                    const auto at = offsetsById(path).constFind(*c.anchor);
                    // The -1 marks an anchor that the file does not have, so that it is not
                    // confused with offset 0, the start of the file.
                    from = at == offsetsById(path).cend() ? -1 : *at;
                }
                if (from >= 0) {
                    // The next cut must lie strictly after `from`, or an entry would end at its
                    // own anchor. With cuts at 100 and 400 in a text of 1000, an entry without an
                    // anchor gets 0 to 100, the first anchor 100 to 400 and the second 400 to
                    // 1000.
                    const auto next = std::upper_bound(cuts.cbegin(), cuts.cend(), from);
                    const qsizetype to = next == cuts.cend() ? text.size() : *next;
                    c.htmlContent = text.mid(from, to - from);
                }
            }
            // The recursion is no deeper than the chapter tree, which nested() holds to
            // maxNavDepth levels.
            sliceByAnchors(c.subChapters);
        }
    }

    // The last resort: one untitled chapter per spine reference, in reading order. References to
    // ids the manifest lacks are skipped.
    QList<EpubChapter> fromSpine()
    {
        QList<EpubChapter> out;
        for (const QString &id : m_package.spine) {
            const auto item = m_package.manifest.constFind(id);
            // Manifest paths count from the archive's root, so no folder is given.
            if (item != m_package.manifest.cend())
                out << entry(std::nullopt, QString(), item->path);
        }
        return out;
    }

    // The entries the book's entries name that were left out for their size, in the order met.
    const QStringList &tooLarge() const { return m_tooLarge; }

private:
    std::optional<QString> resolveAnchorOnly(const QString &href)
    {
        const qsizetype hash = href.indexOf(QLatin1Char('#'));
        if (hash < 0 || hash + 1 >= href.size())
            return std::nullopt;
        return QUrl::fromPercentEncoding(href.mid(hash + 1).toUtf8());
    }

    // Decodes a file once and shares the text between the chapters that point into it. No value
    // means the entry is absent, which differs from an empty file.
    std::optional<QString> html(const QString &path)
    {
        const auto cached = m_html.constFind(path);
        if (cached != m_html.cend())
            return *cached;
        const auto bytes = m_entries.constFind(path);
        if (bytes == m_entries.cend())
            return std::nullopt;
        return *m_html.insert(path, decodeMarkup(*bytes));
    }

    static const HtmlNode *childElement(const HtmlNode *parent, const char *tag)
    {
        for (const HtmlNode *k : parent->children)
            if (k->isElement() && k->tag == QLatin1String(tag))
                return k;
        return nullptr;
    }

    // The entries below `parent`, levels kept down to the depth limit; below it each entry holds
    // all its descendants as one flat list in document order.
    template <typename Node, typename Kids, typename Make>
    QList<EpubChapter> nested(Node parent, const Kids &kids, const Make &make, int depth)
    {
        QList<EpubChapter> out;
        for (Node node : kids(parent)) {
            EpubChapter c = make(node);
            if (depth < m_limits.maxNavDepth) {
                c.subChapters = nested<Node>(node, kids, make, depth + 1);
            } else {
                std::vector<Node> stack;
                const auto pushKids = [&](Node n) {
                    const auto below = kids(n);
                    stack.insert(stack.end(), below.rbegin(), below.rend());
                };
                // Each entry's children go on top of the stack right after it is made, so they
                // come before its next sibling and the flat list stays in document order.
                for (pushKids(node); !stack.empty();) {
                    const Node below = stack.back();
                    stack.pop_back();
                    c.subChapters << make(below);
                    pushKids(below);
                }
            }
            out << std::move(c);
        }
        return out;
    }

    // Held by reference, so the entries, package and limits must outlive the builder.
    const Entries &m_entries;
    const Package &m_package;
    const Limits &m_limits;
    // Positions in the file's text of the start tags whose id (or name) is an entry's anchor
    // (one scan over the markup; the first tag of each anchor counts).
    const QHash<QString, qsizetype> &offsetsById(const QString &path)
    {
        auto found = m_offsets.find(path);
        if (found != m_offsets.end())
            return *found;
        static const QRegularExpression tag(QStringLiteral("<[^<>]*?\\s(?:id|name)\\s*=\\s*([\"'])([^\"'<>]*)\\1"));
        const QSet<QString> wanted = m_anchors.value(path);
        QHash<QString, qsizetype> out;
        // The scan stops early once every wanted anchor has been found. The offset is that of the
        // tag's "<", so a cut does not split a tag.
        for (auto it = tag.globalMatch(m_html.value(path)); it.hasNext() && out.size() < wanted.size();) {
            const QRegularExpressionMatch m = it.next();
            const QString id = m.captured(2);
            if (wanted.contains(id) && !out.contains(id))
                out.insert(id, m.capturedStart());
        }
        // The reference points into the cache; scanning another file may move the table, so do not
        // keep it across calls for different paths.
        return *m_offsets.insert(path, std::move(out));
    }

    QList<qsizetype> anchorOffsets(const QString &path)
    {
        QList<qsizetype> cuts = offsetsById(path).values();
        // The hash gives its values in no set order, while the binary search in sliceByAnchors()
        // needs them ascending.
        std::sort(cuts.begin(), cuts.end());
        return cuts;
    }

    QStringList m_tooLarge;
    // Decoded markup by archive path, kept whole even after the chapters have been cut.
    QHash<QString, QString> m_html;
    QHash<QString, QString> m_paths; // content file name → archive path
    QHash<QString, QSet<QString>> m_anchors; // archive path → anchors of entries in it
    QHash<QString, QHash<QString, qsizetype>> m_offsets;
};

} // namespace

QString htmlText(const QString &html)
{
    // The parsed tree is a temporary that lives until the end of this statement, long enough for
    // the walk over its nodes.
    return nodeText(HtmlTree::parseDocument(html)->document());
}

EpubBook read(const QByteArray &bytes, const Limits &limits)
{
    const Entries entries = readEntries(bytes, limits);
    const Package package = readPackage(entries);
    EpubBook book;
    book.author = package.author;
    book.cover = readCover(entries, package);
    NavBuilder nav(entries, package, limits);
    // Stops at the first navigation document that gives chapters; one that gives none lets the
    // next candidate have its turn.
    for (auto it = package.manifest.cbegin(); it != package.manifest.cend() && book.chapters.isEmpty(); ++it)
        if (it->properties.split(QLatin1Char(' ')).contains(QLatin1String("nav")))
            book.chapters = nav.fromNavDocument(*it);
    if (book.chapters.isEmpty()) {
        // The spine's toc id is tried first. If the manifest has no such item, an item with the
        // NCX media type stands in.
        auto ncx = package.manifest.constFind(package.tocId);
        if (ncx == package.manifest.cend())
            ncx = std::find_if(package.manifest.cbegin(), package.manifest.cend(),
                [](const Item &i) { return i.mediaType == QLatin1String("application/x-dtbncx+xml"); });
        if (ncx != package.manifest.cend())
            book.chapters = nav.fromNcx(*ncx);
    }
    if (book.chapters.isEmpty())
        book.chapters = nav.fromSpine();
    // Runs once the source of the chapters is settled, so the anchors of the whole tree are known
    // before the first file is scanned.
    nav.sliceByAnchors(book.chapters);
    book.tooLarge = nav.tooLarge();
    return book;
}

} // namespace EpubReader
