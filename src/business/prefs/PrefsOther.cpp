/*
 * Implements the accessors of PrefsOther on top of the PrefsAccess helpers. Plain switches and
 * texts are generated by two macros; the rest are written out because they narrow, clamp, may be
 * unset or pack a list into one string. No value is cached here: each getter reads the preferences
 * again, and each setter writes straight to them. Getter and setter share a name and are told
 * apart by the parameter, and both must use the same key and stored form.
 */
#include "business/prefs/PrefsOther.h"

#include "business/prefs/PrefsAccess.h"

#include <QRegularExpression>
#include <QUrl>

using namespace PrefsAccess;

// The accessor's name is also its stored key through #name, so renaming an accessor leaves the
// saved value behind under the old key. The default serves the getter only and is not written to
// the store.
#define PREF_BOOL(name, def)                                                                                           \
    bool PrefsOther::name()                                                                                            \
    {                                                                                                                  \
        return getBool(#name, def);                                                                                    \
    }                                                                                                                  \
    void PrefsOther::name(bool value)                                                                                  \
    {                                                                                                                  \
        setBool(#name, value);                                                                                         \
    }

// Same scheme for texts, with an empty string where nothing is stored.
#define PREF_TEXT(name)                                                                                                \
    QString PrefsOther::name()                                                                                         \
    {                                                                                                                  \
        return getString(#name);                                                                                       \
    }                                                                                                                  \
    void PrefsOther::name(const QString &value)                                                                        \
    {                                                                                                                  \
        setString(#name, value);                                                                                       \
    }

PREF_BOOL(drawer, false)
PREF_BOOL(hideDiscovery, false)
PREF_BOOL(bootReadLast, false)
PREF_TEXT(lastRead)
PREF_BOOL(bootListenLast, false)
PREF_TEXT(lastListen)
PREF_BOOL(defaultLastGroup, false)
PREF_BOOL(shelfGrid, false)
PREF_BOOL(bookHideSource, false)
PREF_BOOL(onlySearchShelf, false)
PREF_TEXT(discovery)
PREF_TEXT(discoveryChild)
PREF_TEXT(defaultEngine)
PREF_TEXT(defaultCover)
PREF_BOOL(interception, false)

namespace {
int toInt(long long v)
{
    // Clamping before the cast keeps a large stored number from wrapping: 3000000000 becomes
    // 2147483647, not a negative value.
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void appendUnique(QStringList &list, const QString &item)
{
    // The check keeps first-seen order and drops empty pieces, so splitting an empty string adds
    // nothing to the list.
    if (!item.isEmpty() && !list.contains(item))
        list << item;
}

// Percent-decodes a piece; one that does not decode stays as it is.
QString decodePiece(const QString &piece)
{
    const QByteArray raw = piece.toUtf8();
    const QByteArray bytes = QByteArray::fromPercentEncoding(raw);
    // Without an escape the bytes are unchanged and the piece can be returned at once.
    if (bytes == raw)
        return piece;
    // A malformed escape ("%zz") or bytes that are not UTF-8 leave the piece undecoded.
    static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (piece.contains(badEscape))
        return piece;
    QString text = QString::fromUtf8(bytes);
    // Bytes that are not UTF-8 become replacement characters and no longer match when encoded
    // again, so "%FF" is returned as it came.
    if (text.toUtf8() != bytes)
        return piece;
    return text;
}

QStringList readEncodedSet(const char *key)
{
    QStringList out;
    // The split must come before the decoding, since a comma that belongs to a name is stored as
    // %2C and would otherwise act as a separator.
    for (const QString &piece : getString(key).split(QLatin1Char(',')))
        appendUnique(out, decodePiece(piece));
    return out;
}

void writeEncodedSet(const char *key, const QStringList &value)
{
    QStringList parts;
    QStringList seen;
    for (const QString &item : value) {
        // Duplicates are compared before encoding, and the first one keeps its place: b, a, b is
        // stored as "b,a".
        if (seen.contains(item))
            continue;
        seen << item;
        // As a URI component: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) is escaped.
        parts << QString::fromLatin1(QUrl::toPercentEncoding(item, "!~*'()"));
    }
    setString(key, parts.join(QLatin1Char(',')));
}
} // namespace

int PrefsOther::shelfGroup()
{
    // -1 stands in when no group number is stored; the setter applies no bounds of its own.
    return toInt(getInt("shelfGroup", -1));
}
void PrefsOther::shelfGroup(int value)
{
    setInt("shelfGroup", value);
}

std::optional<bool> PrefsOther::addToGroup()
{
    // No default is put in, so the caller can tell unset from a stored false.
    return prefs().box_read<bool>("addToGroup");
}

void PrefsOther::addToGroup(std::optional<bool> value)
{
    if (value)
        setBool("addToGroup", *value);
    else
        prefs().write("addToGroup", nullptr);
}

std::optional<Collation> PrefsOther::collation()
{
    const auto v = prefs().box_read<long long>("collation");
    const auto &members = PrefsEnums::collations();
    // The -1 that the setter stores for unset fails this check, as does an index past the end of
    // the list, and both read as none.
    if (!v || *v < 0 || *v >= static_cast<long long>(members.size()))
        return std::nullopt;
    return members[size_t(*v)].value;
}

void PrefsOther::collation(std::optional<Collation> value)
{
    // The number written is the enumerator's own value, while the getter takes it as a position in
    // collations(). The two agree as long as that list holds the enumerators in numeric order,
    // starting at 0.
    setInt("collation", value ? static_cast<int>(*value) : -1);
}

int PrefsOther::shelfGridCount()
{
    // Only the setter applies the bounds 3 to 8; a number already stored outside them is returned
    // as it is, apart from the narrowing to int.
    return toInt(getInt("shelfGridCount", 3));
}
void PrefsOther::shelfGridCount(int value)
{
    // Out-of-range requests are stored as the nearer bound: 2 becomes 3 and 12 becomes 8.
    setIntClamped("shelfGridCount", value, 3, 8);
}

QStringList PrefsOther::selectedSources()
{
    return readEncodedSet("selectedSources");
}
void PrefsOther::selectedSources(const QStringList &value)
{
    writeEncodedSet("selectedSources", value);
}
QStringList PrefsOther::selectedSourceGroups()
{
    return readEncodedSet("selectedSourceGroups");
}
void PrefsOther::selectedSourceGroups(const QStringList &value)
{
    writeEncodedSet("selectedSourceGroups", value);
}

std::optional<qint64> PrefsOther::lastBackup()
{
    // Null and a missing key both read as none, so a stored 0 stays distinct from no value.
    return prefs().box_read<qint64>("lastBackup");
}

void PrefsOther::lastBackup(std::optional<qint64> value)
{
    if (value)
        setInt("lastBackup", *value);
    else
        prefs().write("lastBackup", nullptr);
}

qint64 PrefsOther::lastSync()
{
    // Unlike lastBackup, an unset value cannot be told from a stored 0 here.
    return getInt("lastSync", 0);
}
void PrefsOther::lastSync(qint64 value)
{
    setInt("lastSync", value);
}

QStringList PrefsOther::mayCrashOnnx()
{
    QStringList out;
    // The pieces are taken as they stand, without percent-decoding, to match the plain join in the
    // setter.
    for (const QString &piece : getString("mayCrashOnnx").split(QLatin1Char('|')))
        appendUnique(out, piece);
    return out;
}

void PrefsOther::mayCrashOnnx(const QStringList &value)
{
    // Empty and repeated names are dropped before joining, so a, "", a, b is stored as "a|b".
    // Names must not contain the bar, as it is not escaped.
    QStringList unique;
    for (const QString &item : value)
        appendUnique(unique, item);
    setString("mayCrashOnnx", unique.join(QLatin1Char('|')));
}
