/*
 * Turns a text file into chapters by finding title lines, and can cut a chapter's text out of the
 * file again later. The first bytes give the charset, the decoded text is kept in the book's
 * fileText, title matches are thinned out, the stretches between them become chapters, overlong
 * ones are cut into pieces, and a last pass merges and numbers them. A chapter's start and end are
 * offsets into that decoded text, so they hold just for the same file decoded with the same
 * charset.
 */
#include "business/localbook/BookOnTxt.h"

#include "business/bookprops/BookProps.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TxtTocRuleDbm.h"
#include "business/encoding/Encoding.h"
#include "business/model/Records.h"
#include "business/prefs/PrefsRead.h"
#include "core/RegExps.h"
#include "core/StringExt.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace BookExp {

// Shared by the default title pattern and closesANumeral, which must agree. The characters go
// unescaped into a character class, so a "]" or "-" among them would change the pattern.
QStringView numerals()
{
    return u"0123456789〇零一壹二两贰三叁四肆五伍六陆七柒八捌九玖十拾百佰千仟万萬亿億";
}

QStringView closings()
{
    return u"卷章回节節";
}

// Takes up to 10 characters before the number and 30 after the closing word; "第12章 Rain" matches
// whole. No part can match a line break, which titleHits relies on when it searches line by line.
const QRegularExpression &chapter()
{
    static const QRegularExpression re(QStringLiteral("[^\\n\\r]{0,10}第?[ \\x{3000}]{0,5}[") + numerals().toString()
        + QStringLiteral("]+[ \\x{3000}]{0,5}[") + closings().toString()
        + QStringLiteral("][ \\x{3000}]{0,5}[^\\n\\r]{0,30}"));
    return re;
}

const QRegularExpression &punctuation()
{
    static const QRegularExpression re(
        QStringLiteral("[!\"#$%&'()*+,\\-./:;<=>?@\\[\\\\\\]^_`{|}~，。！？、；：“”‘’（）《》【】〔〕〈〉…—～]"));
    return re;
}

const QRegularExpression &splitLines()
{
    static const QRegularExpression re(QStringLiteral("[\\n\\r\\t]+"));
    return re;
}

const QRegularExpression &sentence()
{
    static const QRegularExpression re(QStringLiteral("[;.?!；。？！]+"));
    return re;
}

const QRegularExpression &newline()
{
    static const QRegularExpression re(QStringLiteral("[\\r\\n]+"));
    return re;
}

} // namespace BookExp

Book localBookFrom(const QString &path, const QString &originName)
{
    Book book = Book::empty();
    book.bookUrl = path;
    book.origin = path;
    book.name = QFileInfo(path).completeBaseName();
    book.originName = originName;
    book.order = 1;
    return book;
}

Book bookFromTxt(const QString &path)
{
    return localBookFrom(path, QStringLiteral("TXT"));
}

namespace BookOnTxt {

namespace {

// Line-break runs become one "\n"; the result is trimmed.
QString cleanText(QStringView text)
{
    QString out = text.toString();
    out.replace(BookExp::newline(), QStringLiteral("\n"));
    return out.trimmed();
}

// `start` and `end` count UTF-16 units of the whole decoded text, with `end` exclusive. URL and
// index are set later by dealChaptersForDb.
std::shared_ptr<Chapter> newChapter(
    const Book &book, const QString &title, qsizetype start, qsizetype end, QString text)
{
    auto c = std::make_shared<Chapter>();
    c->title = title;
    c->start = start;
    c->end = end;
    c->bookUrl = book.bookUrl;
    c->baseUrl = book.origin;
    c->content = std::move(text);
    return c;
}

qsizetype firstIndex(const QRegularExpression &re, QStringView text)
{
    const QRegularExpressionMatch m = re.match(text);
    // Without a match this is the text's length, so that std::min picks the other pattern's hit.
    return m.hasMatch() ? m.capturedStart() : text.size();
}

// The first match of `re` in `text` from `from`, remembered so that later searches from a
// position before its start (or after a search that found nothing) need no new scan.
class ForwardFinder
{
public:
    explicit ForwardFinder(const QRegularExpression &re)
        : m_re(re)
    {
    }
    // The end of the first match starting at or after `from`, or -1.
    qsizetype endFrom(const QString &text, qsizetype from)
    {
        // `from` must not go down between calls, and the text must stay the same: then a failed
        // search stays failed, and a remembered match starting at or after `from` is still the
        // first one.
        if (m_none)
            return -1;
        if (m_start >= from)
            return m_end;
        const QRegularExpressionMatch m = m_re.match(text, from);
        if (!m.hasMatch()) {
            m_none = true;
            return -1;
        }
        m_start = m.capturedStart();
        m_end = m.capturedEnd();
        return m_end;
    }

private:
    const QRegularExpression &m_re;
    qsizetype m_start = -1, m_end = -1;
    bool m_none = false;
};

// Half-open offsets into the text; titleStart equal to titleEnd means that there is no title yet.
struct Pair {
    qsizetype titleStart, titleEnd, textStart, textEnd;
};

// Keeps the hits of the dominant title style. If more than 30% start with 第 (4 of 10, not 3),
// those alone remain. Otherwise hits that match noWords at their start are dropped when they are
// the minority, and then one closing word wins if at least half of the rest contain it: with 6 of
// 10 holding 章 and 5 holding 节, the 章 hits stay. An empty list stays empty.
QList<RangedHit> filterHits(QList<RangedHit> hits)
{
    auto keep = [&hits](auto &&pred) {
        QList<RangedHit> out;
        for (const RangedHit &h : hits)
            if (pred(h))
                out.append(h);
        hits = std::move(out);
    };
    const qsizetype first
        = std::count_if(hits.cbegin(), hits.cend(), [](const RangedHit &h) { return h.text.startsWith(QChar(u'第')); });
    if (first > 0.3 * double(hits.size())) {
        keep([](const RangedHit &h) { return h.text.startsWith(QChar(u'第')); });
        return hits;
    }
    auto startsWithNoWord = [](const RangedHit &h) {
        return RegExps::noWords()
            .match(h.text, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
            .hasMatch();
    };
    const qsizetype noWord = std::count_if(hits.cbegin(), hits.cend(), startsWithNoWord);
    if (noWord < 0.5 * double(hits.size()))
        keep([&](const RangedHit &h) { return !startsWithNoWord(h); });
    const QList<QStringList> groups { { QStringLiteral("卷") }, { QStringLiteral("章") }, { QStringLiteral("回") },
        { QStringLiteral("节"), QStringLiteral("節") } };
    auto inGroup = [](const RangedHit &h, const QStringList &g) {
        return std::any_of(g.cbegin(), g.cend(), [&h](const QString &w) { return h.text.contains(w); });
    };
    qsizetype best = 0;
    int bestGroup = -1;
    for (int g = 0; g < groups.size(); ++g) {
        const qsizetype n
            = std::count_if(hits.cbegin(), hits.cend(), [&](const RangedHit &h) { return inGroup(h, groups[g]); });
        // Strictly greater, so on a tie the group listed first wins.
        if (n > best) {
            best = n;
            bestGroup = g;
        }
    }
    if (bestGroup >= 0 && best >= 0.5 * double(hits.size()))
        keep([&](const RangedHit &h) { return inGroup(h, groups[bestGroup]); });
    return hits;
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

bool isClosing(QChar c)
{
    for (const QChar closing : BookExp::closings())
        if (c == closing)
            return true;
    return false;
}

// Whether the closing word at `at` follows a numeral across at most five spaces: the core that
// every match of the default title pattern holds.
bool closesANumeral(const QChar *text, qsizetype at)
{
    // For "第十 章" with `at` on 章, one space is stepped over and 十 is found, so the answer is true.
    // A sixth space ends the search, as the pattern allows five.
    qsizetype i = at - 1;
    for (int spaces = 0; i >= 0 && (text[i] == u' ' || text[i] == QChar(0x3000)); --i)
        if (++spaces > 5)
            return false;
    return i >= 0 && BookExp::numerals().contains(text[i]);
}

// The non-empty matches of the title pattern in the text. The default pattern matches inside one
// line, around a closing word after a numeral: only the lines holding such a pair are searched.
QList<RangedHit> titleHits(const QString &text, const QRegularExpression &pattern)
{
    QList<RangedHit> hits;
    const auto search = [&](qsizetype from, qsizetype to) {
        for (auto it = pattern.globalMatch(QStringView(text).mid(from, to - from)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // A custom pattern can match an empty string, which marks no title. Offsets are
            // relative to the searched slice, hence the added `from`.
            if (m.capturedLength() > 0)
                hits.append({ { from + m.capturedStart(), from + m.capturedEnd() }, m.captured() });
        }
    };
    // Another pattern may match across lines or without a closing word, so it gets the whole text.
    if (pattern != BookExp::chapter()) {
        search(0, text.size());
        return hits;
    }
    const QChar *d = text.constData();
    const qsizetype n = text.size();
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (isLineBreak(d[i])) {
            lineStart = i + 1;
            continue;
        }
        if (!isClosing(d[i]) || !closesANumeral(d, i))
            continue;
        qsizetype lineEnd = i + 1;
        while (lineEnd < n && !isLineBreak(d[lineEnd]))
            ++lineEnd;
        // The whole line is searched, and just once: the pattern reaches back before the number
        // and on after the closing word, and further closing words of the line are skipped below.
        search(lineStart, lineEnd);
        i = lineEnd - 1; // the break, if any, starts the next line
    }
    return hits;
}

} // namespace

int chapterMaxLen()
{
    // The lower bound matters to _splitByCount, which starts looking 1,000 before the limit and
    // needs that point to lie ahead of the piece's start.
    return std::clamp(PrefsReadControl::chapterMaxLen(), 5000, 50000);
}

// Cuts the text from `start` to `end` into pieces titled "title-(1)", "title-(2)" and so on. With
// maxLen 5000 and 12,000 characters the search begins at 4000; a line break ending at 4120 closes
// piece 1, the next search begins at 8120, and once fewer than 5000 remain they form the last
// piece. `p` is relative to `start`, while the finders return absolute offsets.
ChapterList _splitByCount(
    const Book &book, const QString &text, qsizetype start, qsizetype end, const QString &title, int maxLen)
{
    ChapterList out;
    ForwardFinder lines(BookExp::splitLines());
    ForwardFinder sentences(BookExp::sentence());
    const qsizetype length = end - start;
    qsizetype p = 0;
    for (int c = 1; p < length; ++c) {
        qsizetype pieceEnd = length;
        if (length - p >= maxLen) {
            // Cut at a line break (else a sentence end) found from 1,000 before the limit; a
            // stretch with neither is cut at the limit, so every piece moves forward.
            const qsizetype q = start + p + maxLen - 1000;
            qsizetype cut = lines.endFrom(text, q);
            // A cut past `end` would run into the next chapter, so it counts as not found.
            if (cut < 0 || cut > end)
                cut = sentences.endFrom(text, q);
            pieceEnd = cut < 0 || cut > end ? p + maxLen : cut - start;
        }
        out.append(newChapter(book, title + QStringLiteral("-(") + QString::number(c) + QLatin1Char(')'), start + p,
            start + pieceEnd, cleanText(QStringView(text).mid(start + p, pieceEnd - p))));
        p = pieceEnd;
    }
    return out;
}

// Joins a chapter to the one before it when their titles are equal apart from whitespace and both
// together span at most 499 characters: 100 to 300 and 310 to 520 become 100 to 520, while an end
// at 600 keeps them apart. The text is cut anew, so what lies between them is included.
ChapterList dealChaptersForDb(const Book &book, const QString &text, ChapterList chapters)
{
    static const QRegularExpression space(QStringLiteral("[\\r\\n\\s]+"));
    auto bare = [](QString t) { return t.remove(space); };
    ChapterList kept;
    for (const auto &c : chapters) {
        if (c->content.value_or(QString()).isEmpty())
            c->content = QStringLiteral("-----");
        if (!kept.isEmpty()) {
            Chapter &prev = *kept.back();
            if (bare(c->title) == bare(prev.title) && c->end - prev.start <= 499) {
                prev.end = c->end;
                prev.content = text.mid(prev.start, prev.end - prev.start);
                continue;
            }
        }
        kept.append(c);
    }
    // Numbered after the merging, so there are no gaps. The number in the URL starts at 1 and
    // keeps chapters with equal titles distinct: the third chapter of "Tale" gets "Tale_3_" and
    // the digest of its title.
    for (qsizetype i = 0; i < kept.size(); ++i) {
        Chapter &c = *kept[i];
        c.isGain = 1;
        c.index = i;
        c.url = book.name + QLatin1Char('_') + QString::number(i + 1) + QLatin1Char('_') + StringExt::md5Code(c.title);
        c.content = StringExt::pureText(c.content.value_or(QString()));
    }
    return kept;
}

ChapterList splitText(const Book &book, const QString &text, const QRegularExpression &pattern, int maxLen)
{
    const qsizetype length = text.size();
    QList<RangedHit> hits = filterHits(TextRangeExt::removeNextNearRange(titleHits(text, pattern)));

    // With titles at 50 to 60 and 400 to 410 in 900 characters, the pairs are (0, 0, 0, 50), (50,
    // 60, 60, 400) and (400, 410, 410, 900); the first is the untitled opening. A title that ends
    // the text gets no pair.
    QList<Pair> pairs;
    if (hits.isEmpty())
        pairs.append({ 0, 0, 0, length });
    else if (hits.front().range.start > 0)
        pairs.append({ 0, 0, 0, hits.front().range.start });
    for (qsizetype i = 0; i < hits.size(); ++i) {
        const TextRange &h = hits[i].range;
        if (i + 1 < hits.size())
            pairs.append({ h.start, h.end, h.end, hits[i + 1].range.start });
        else if (h.end < length)
            pairs.append({ h.start, h.end, h.end, length });
    }

    ChapterList chapters;
    for (Pair pair : pairs) {
        const qsizetype s = pair.titleStart, e = pair.textEnd;
        // A match over 30 characters is taken for ordinary text: the pair becomes untitled and the
        // next step picks a title from its start.
        if (pair.titleEnd - pair.titleStart > 30)
            pair = { s, s, s, e };
        // An untitled stretch is named after its beginning, up to the first line break or
        // punctuation mark if that comes within 30 characters, else by 10 characters. For "  It
        // was late. Rain" w is 2 and m is 11, so the title is "It was late" and the text starts at
        // the full stop.
        if (pair.titleEnd == pair.titleStart) {
            const QStringView rest = QStringView(text).mid(s, e - s);
            qsizetype w = 0;
            while (w < rest.size() && rest.at(w).isSpace())
                ++w;
            const QStringView body = rest.mid(w);
            const qsizetype m
                = std::min(firstIndex(BookExp::newline(), body), firstIndex(BookExp::punctuation(), body));
            pair.titleEnd = std::min(e, s + w + (m <= 30 ? m : 10));
            pair.textStart = pair.titleEnd;
        }
        QString title = text.mid(pair.titleStart, pair.titleEnd - pair.titleStart);
        title = title.replace(BookExp::newline(), QStringLiteral(" ")).trimmed();
        if (pair.textEnd - pair.textStart > maxLen)
            chapters.append(_splitByCount(book, text, pair.textStart, pair.textEnd, title, maxLen));
        else
            chapters.append(newChapter(book, title, pair.textStart, pair.textEnd,
                cleanText(QStringView(text).mid(pair.textStart, pair.textEnd - pair.textStart))));
    }
    return dealChaptersForDb(book, text, std::move(chapters));
}

namespace {

bool tooLarge(const QString &path)
{
    if (QFileInfo(path).size() <= kMaxFileSize)
        return false;
    qWarning().noquote() << QStringLiteral("--> TXT file too large to open: ") + path;
    return true;
}

// The first bytes of a file, which its charset is detected from.
QByteArray readHead(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096);
}

// The decoded text of a file's bytes, or none when they are no text.
std::optional<QString> decodeText(const QByteArray &bytes, const QString &charset)
{
    QString text = encodeBytes(bytes, charset);
    if (!looksLikeText(text))
        return std::nullopt;
    return text;
}

// The file decoded from a mapping of it: the decoder reads the cached file pages and no copy of
// the whole file is made. A file that cannot be mapped is read whole.
std::optional<QString> decodeFile(const QString &path, const QString &charset)
{
    QFile f(path);
    if (tooLarge(path) || !f.open(QIODevice::ReadOnly))
        return decodeText({}, charset);
    const qint64 size = f.size();
    // fromRawData does not copy: the bytes last as long as `f` keeps the mapping, so decoding has
    // to finish inside this function. An empty file cannot be mapped and takes the other road.
    if (const uchar *mapped = size > 0 ? f.map(0, size) : nullptr)
        return decodeText(QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(size)), charset);
    return decodeText(f.readAll(), charset);
}

bool blank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

const char *const kNotText = "not a text file (NUL bytes or control characters in its first kilobytes): ";

// The book's text read off the UI thread; the charset is detected on it (the script engine
// lives there). Throws TxtError for a file that holds no text.
QCoro::Task<QString> readTxtContent(std::shared_ptr<Book> book)
{
    const QString filePath = BookProps::file(*book);
    if (filePath.isEmpty() || !QFileInfo::exists(filePath))
        co_return QString();
    // Lambdas are named before they are awaited (g++ 12 destroys a temporary one twice).
    if (QFileInfo(filePath).size() > kMaxFileSize)
        throw TxtError(LocalFault::tooLarge, "TXT file too large to open: " + filePath.toStdString());
    const auto read = [filePath] { return readHead(filePath); };
    const QString charset = detectFileCharset(co_await QtConcurrent::run(read));
    const auto decode = [filePath, charset] { return decodeFile(filePath, charset); };
    const std::optional<QString> text = co_await QtConcurrent::run(decode);
    if (!text)
        throw TxtError(LocalFault::notText, kNotText + filePath.toStdString());
    if (blank(*text))
        throw TxtError(LocalFault::empty, "TXT file holds no text: " + filePath.toStdString());
    co_return *text;
}

} // namespace

// Blocks its caller, and answers a file that is no text with a warning and an empty string, where
// readTxtContent throws.
QString getTxtContent(const Book &book)
{
    const QString path = BookProps::file(book);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QString();
    const std::optional<QString> text = decodeFile(path, detectFileCharset(readHead(path)));
    if (!text)
        qWarning().noquote() << QLatin1String("--> ") + QLatin1String(kNotText) + path;
    return text.value_or(QString());
}

QCoro::Task<ChapterList> split(std::shared_ptr<Book> book, std::optional<QRegularExpression> pattern)
{
    // A text already held is reused, which is why loadFromTxt resets it to force a read. If
    // reading throws, fileText stays unset.
    if (!book->fileText)
        book->fileText = co_await readTxtContent(book);
    const QString text = *book->fileText;
    Book facts; // only what the chapters take, copied to the worker
    facts.name = book->name;
    facts.bookUrl = book->bookUrl;
    facts.origin = book->origin;
    const QRegularExpression re = pattern.value_or(BookExp::chapter());
    const int maxLen = chapterMaxLen();
    const auto work = [facts, text, re, maxLen] { return splitText(facts, text, re, maxLen); };
    co_return co_await QtConcurrent::run(work);
}

// A tocUrl that is a whole number is the id of a stored title rule. Otherwise, or when no such
// rule exists or it is invalid, split uses the default pattern.
QCoro::Task<void> loadFromTxt(std::shared_ptr<Book> book, ChapterListHook onChapters)
{
    std::optional<QRegularExpression> pattern;
    bool ok = false;
    const qint64 ruleId = book->tocUrl.toLongLong(&ok);
    if (ok) {
        if (const std::optional<TxtTocRule> rule = co_await Dbm::txtTocRule()->getBy(ruleId)) {
            // With MultilineOption the closing "$" matches at each line end, not just at the end
            // of the text.
            QRegularExpression re = jsRegExp(rule->rule,
                rule->rule.endsWith(QLatin1Char('$')) ? QRegularExpression::MultilineOption
                                                      : QRegularExpression::NoPatternOption);
            if (re.isValid())
                pattern = re;
            else
                qWarning().noquote() << QStringLiteral("manualExp error: ") + re.errorString();
        }
    }
    // A fresh read each time: the file may have changed since the book was opened.
    book->fileText.reset();
    ChapterList chapters = co_await split(book, pattern);
    book->chapters = chapters;
    if (onChapters)
        onChapters(book->chapters);
    std::vector<ChapterContent> rows;
    rows.reserve(size_t(chapters.size()));
    for (const auto &c : chapters)
        rows.push_back(ChapterContent::formChapter(*c));
    co_await Dbm::_getContentDbm().content()->upsertAll(std::move(rows));
}

} // namespace BookOnTxt

namespace ChapterOnTxt {

// Leaves a chapter alone that has content or an empty range. Otherwise the slice is taken raw from
// the file text, without the cleaning that splitText does.
void loadContentFromTxt(Chapter &chapter, Book &book)
{
    if (!chapter.content.value_or(QString()).isEmpty() || chapter.start >= chapter.end)
        return;
    if (!book.fileText)
        book.fileText = BookOnTxt::getTxtContent(book);
    const QString &text = *book.fileText;
    // The file may have become shorter since it was split: with start 900, end 1200 and a text of
    // 1000, 100 characters are taken. A start past the end leaves the content as it was.
    if (text.size() >= chapter.start)
        chapter.content = text.mid(chapter.start, std::min<qint64>(chapter.end, text.size()) - chapter.start);
}

} // namespace ChapterOnTxt
