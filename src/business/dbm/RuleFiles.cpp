/*
 * Turns rule files into records and stores them, and writes records back as JSON text with a
 * matching file name. An import passes the bytes through size, depth and shape checks, converts
 * each object with its type's reader, and gives the complete list to the manager's addAll. Storing
 * starts only after the last object has been read, so a bad item stops the import before any
 * write.
 */
#include "business/dbm/RuleFiles.h"

#include "common/DateTimeExt.h"
#include "core/JsonFaultText.h"

namespace RuleFiles {

namespace {

// Nesting depth of JSON text, counted outside strings; stops early once past the bound.
bool nestedDeeperThan(const QByteArray &text, int bound)
{
    // For [{"a":"["}] the depth peaks at 2, as the bracket inside the string is skipped. Scanning
    // bytes works for UTF-8 because the bytes of multi-byte characters never equal a quote,
    // backslash or bracket.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string and an escaped backslash does not escape what follows.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            // The bound itself is allowed: with a bound of 64, the 64th open level passes and the
            // 65th answers true.
            if (++depth > bound)
                return true;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return false;
}

template <typename R, typename F> std::vector<R> readEach(const QByteArray &bytes, F read)
{
    // Outside the try, so errors about the file as a whole are not given an item number.
    const std::vector<ojson> objects = readObjects(bytes);
    std::vector<R> out;
    out.reserve(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        try {
            out.push_back(read(objects[i]));
        } catch (const std::exception &e) {
            // Positions count from 1: a failure at index 0 reads "item 1".
            throw RuleFileError(QStringLiteral("item %1: %2").arg(i + 1).arg(QString::fromUtf8(e.what())));
        }
    }
    return out;
}

// Stores what a reader gave, all or nothing, and answers how many.
template <typename M, typename R> QCoro::Task<qint64> storeAll(M &dbm, std::vector<R> records)
{
    // Counted before the move, since a moved-from vector no longer has a dependable size.
    const qint64 n = qint64(records.size());
    co_await dbm.addAll(std::move(records));
    co_return n;
}

} // namespace

std::vector<ojson> readObjects(const QByteArray &bytes)
{
    if (bytes.trimmed().isEmpty())
        throw RuleFileError(QStringLiteral("the file is empty"));
    if (bytes.size() > maxBytes)
        throw RuleFileError(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    // Checked before parsing, so the parser is not given text past the depth bound.
    if (nestedDeeperThan(bytes, maxDepth))
        throw RuleFileError(QStringLiteral("nested deeper than %1 levels").arg(maxDepth));
    ojson root;
    try {
        root = ojson::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const std::exception &e) {
        throw RuleFileError(QStringLiteral("not JSON: ") + BoundedJson::withoutTag(QString::fromUtf8(e.what())));
    }
    std::vector<ojson> out;
    if (root.is_object()) {
        out.push_back(std::move(root));
        return out;
    }
    if (!root.is_array())
        throw RuleFileError(
            QStringLiteral("neither a list nor an object but ") + QString::fromLatin1(root.type_name()));
    // An empty array is valid: it yields an empty list, and an import of it answers 0.
    out.reserve(root.size());
    for (size_t i = 0; i < root.size(); ++i) {
        if (!root[i].is_object())
            throw RuleFileError(QStringLiteral("item %1 is %2, not an object")
                                    .arg(i + 1)
                                    .arg(QString::fromLatin1(root[i].type_name())));
        out.push_back(std::move(root[i]));
    }
    return out;
}

QByteArray encode(const std::vector<ojson> &objects)
{
    ojson array = ojson::array();
    for (const ojson &o : objects)
        array.push_back(o);
    return jsonread::dumpCompact(array).toUtf8();
}

QString fileName(const QString &kind, qsizetype count, const QDateTime &time)
{
    return kind + QLatin1Char('(') + QString::number(count) + QStringLiteral(")-") + DateTimeExt::toSerialString(time)
        + QStringLiteral(".json");
}

std::vector<ReplaceRule> readReplaceRules(const QByteArray &bytes)
{
    return readEach<ReplaceRule>(bytes, [](const ojson &o) {
        ReplaceRule r = ReplaceRule::fromJson(o);
        // Overrides whatever the file says, so an imported rule changes nothing until it is
        // switched on.
        r.isEnabled = false;
        return r;
    });
}

std::vector<TxtTocRule> readTxtTocRules(const QByteArray &bytes)
{
    return readEach<TxtTocRule>(bytes, [](const ojson &o) {
        TxtTocRule r = TxtTocRule::fromJson(o);
        r.enable = 0;
        return r;
    });
}

std::vector<RssSource> readRssSources(const QByteArray &bytes)
{
    return readEach<RssSource>(bytes, [](const ojson &o) { return RssSource::fromJson(o); });
}

std::vector<RoleRule> readRoleRules(const QByteArray &bytes)
{
    return readEach<RoleRule>(bytes, [](const ojson &o) { return RoleRule::fromJson(o); });
}

QCoro::Task<qint64> importReplaceRules(ReplaceRuleDbm &dbm, QByteArray bytes)
{
    // Reading happens inside the coroutine, so a RuleFileError comes out when the task is awaited,
    // not from the call itself. The bytes are taken by value for the same reason: the task may
    // outlive the caller's buffer.
    auto records = readReplaceRules(bytes);
    co_return co_await storeAll(dbm, std::move(records));
}

QCoro::Task<qint64> importTxtTocRules(TxtTocRuleDbm &dbm, QByteArray bytes)
{
    auto records = readTxtTocRules(bytes);
    co_return co_await storeAll(dbm, std::move(records));
}

QCoro::Task<qint64> importRssSources(RssSourceDbm &dbm, QByteArray bytes)
{
    auto records = readRssSources(bytes);
    co_return co_await storeAll(dbm, std::move(records));
}

QCoro::Task<qint64> importRoleRules(RoleRuleDbm &dbm, QByteArray bytes)
{
    auto records = readRoleRules(bytes);
    co_return co_await storeAll(dbm, std::move(records));
}

} // namespace RuleFiles
