/*
 * Gives the typed preferences their names, defaults and JSON form. A locale is a pair of codes
 * that goes through its joined name to become a QLocale. The enumeration lists pair members with
 * names, and their row order matters too, because the QML layer finds a member by its position.
 * Hot keys pass through toJson and fromJson; the reader also takes an older form that names its
 * key, and it throws on input it cannot use, so callers have to catch. Colour pairs are compared
 * by their ARGB values.
 */
#include "business/prefs/PrefsTypes.h"

#include "common/Tr.h"

#include <QFileInfo>
#include <QHash>
#include <QUuid>

#include <stdexcept>

QString LocaleId::name() const
{
    return countryCode.isEmpty() ? languageCode : languageCode + QLatin1Char('_') + countryCode;
}

QLocale LocaleId::toQLocale() const
{
    // QLocale fills in a missing country, so the trip back through fromQLocale can gain one: en
    // becomes en_US. A name it cannot parse gives the C locale.
    return QLocale(name());
}

// Looks up the two halves separately, with the code itself as the fallback, so a code outside the
// tables passes unchanged: in_TP becomes id_TL and fr_CA stays fr_CA. The match is exact, so IW in
// capitals is not replaced, and an empty country stays empty.
LocaleId LocaleId::normalized() const
{
    static const QHash<QString, QString> languages { { QStringLiteral("iw"), QStringLiteral("he") },
        { QStringLiteral("in"), QStringLiteral("id") }, { QStringLiteral("ji"), QStringLiteral("yi") },
        { QStringLiteral("jw"), QStringLiteral("jv") }, { QStringLiteral("mo"), QStringLiteral("ro") } };
    static const QHash<QString, QString> regions { { QStringLiteral("BU"), QStringLiteral("MM") },
        { QStringLiteral("DD"), QStringLiteral("DE") }, { QStringLiteral("FX"), QStringLiteral("FR") },
        { QStringLiteral("TP"), QStringLiteral("TL") }, { QStringLiteral("YD"), QStringLiteral("YE") },
        { QStringLiteral("ZR"), QStringLiteral("CD") } };
    return { languages.value(languageCode, languageCode), regions.value(countryCode, countryCode) };
}

LocaleId LocaleId::fromQLocale(const QLocale &locale)
{
    LocaleId id;
    // The C locale stands for no human language, so it is answered with en_US before its code is
    // asked for.
    if (locale.language() == QLocale::C)
        return { QStringLiteral("en"), QStringLiteral("US") };
    // QLocale reports the current forms of deprecated language and region codes.
    id.languageCode = QLocale::languageToCode(locale.language());
    // AnyTerritory means that no country is set; countryCode then stays empty and name() returns
    // the language alone.
    if (locale.territory() != QLocale::AnyTerritory)
        id.countryCode = QLocale::territoryToCode(locale.territory());
    return id;
}

namespace PrefsEnums {

// The list is a function-local static, built on first use, so other static initialisers can call
// this and the reference stays valid until exit. Rows must keep the order of the enum declaration:
// toQml sends the enum's own number, and fromQml uses a number as a row index. A new member needs
// a row here as well. The same holds for the lists below.
const std::vector<EnumMember<PksAlgorithm>> &algorithms()
{
    static const std::vector<EnumMember<PksAlgorithm>> m { { PksAlgorithm::chroma, "chroma" },
        { PksAlgorithm::material, "material" } };
    return m;
}

const std::vector<EnumMember<ThemeMode>> &themeModes()
{
    static const std::vector<EnumMember<ThemeMode>> m { { ThemeMode::system, "system" }, { ThemeMode::light, "light" },
        { ThemeMode::dark, "dark" } };
    return m;
}

const std::vector<EnumMember<PksShelfBar>> &shelfBars()
{
    static const std::vector<EnumMember<PksShelfBar>> m { { PksShelfBar::none, "none" },
        { PksShelfBar::manage, "manage" }, { PksShelfBar::group, "group" } };
    return m;
}

// FlipModeExt::supports() copies its result from these rows, so a mode without a row is missing
// there, and the row order is the order its callers get.
const std::vector<EnumMember<FlipMode>> &flipModes()
{
    static const std::vector<EnumMember<FlipMode>> m { { FlipMode::simulation, "simulation" },
        { FlipMode::erase, "erase" }, { FlipMode::cover, "cover" }, { FlipMode::pan, "pan" },
        { FlipMode::scroll, "scroll" }, { FlipMode::fade, "fade" }, { FlipMode::direct, "direct" } };
    return m;
}

const std::vector<EnumMember<ReadStatus>> &readStatuses()
{
    static const std::vector<EnumMember<ReadStatus>> m { { ReadStatus::none, "none" },
        { ReadStatus::chapter, "chapter" }, { ReadStatus::book, "book" }, { ReadStatus::progress, "progress" },
        { ReadStatus::system, "system" } };
    return m;
}

// prevPage is 2 in the enum and sits in row 2. Inserting a member in the middle shifts the numbers
// after it, so a value kept as an index would change its meaning.
const std::vector<EnumMember<TapAreaAction>> &tapAreaActions()
{
    static const std::vector<EnumMember<TapAreaAction>> m { { TapAreaAction::none, "none" },
        { TapAreaAction::menu, "menu" }, { TapAreaAction::prevPage, "prevPage" },
        { TapAreaAction::nextPage, "nextPage" }, { TapAreaAction::prevChapter, "prevChapter" },
        { TapAreaAction::nextChapter, "nextChapter" }, { TapAreaAction::bookmark, "bookmark" },
        { TapAreaAction::toc, "toc" } };
    return m;
}

const std::vector<EnumMember<SpeechEngine>> &speechEngines()
{
    static const std::vector<EnumMember<SpeechEngine>> m { { SpeechEngine::segmented, "segmented" },
        { SpeechEngine::audio, "audio" } };
    return m;
}

const std::vector<EnumMember<SpeechFloat>> &speechFloats()
{
    static const std::vector<EnumMember<SpeechFloat>> m { { SpeechFloat::square, "square" },
        { SpeechFloat::bar, "bar" }, { SpeechFloat::disabled, "disabled" } };
    return m;
}

// Apart from none, the names are those of OpenCC's own conversion configurations.
const std::vector<EnumMember<OpenCCMode>> &openCCModes()
{
    static const std::vector<EnumMember<OpenCCMode>> m { { OpenCCMode::none, "none" }, { OpenCCMode::s2t, "s2t" },
        { OpenCCMode::t2s, "t2s" }, { OpenCCMode::s2tw, "s2tw" }, { OpenCCMode::tw2s, "tw2s" },
        { OpenCCMode::s2hk, "s2hk" }, { OpenCCMode::hk2s, "hk2s" }, { OpenCCMode::s2twp, "s2twp" },
        { OpenCCMode::tw2sp, "tw2sp" }, { OpenCCMode::t2tw, "t2tw" }, { OpenCCMode::hk2t, "hk2t" },
        { OpenCCMode::t2hk, "t2hk" }, { OpenCCMode::t2jp, "t2jp" }, { OpenCCMode::jp2t, "jp2t" },
        { OpenCCMode::tw2t, "tw2t" } };
    return m;
}

// Collation is declared outside PrefsTypes.h, so a change to its order must be carried over to
// these rows.
const std::vector<EnumMember<Collation>> &collations()
{
    static const std::vector<EnumMember<Collation>> m { { Collation::readFirst, "readFirst" },
        { Collation::updateFirst, "updateFirst" }, { Collation::name, "name" } };
    return m;
}

} // namespace PrefsEnums

std::vector<FlipMode> FlipModeExt::supports()
{
    std::vector<FlipMode> out;
    for (const auto &m : PrefsEnums::flipModes())
        out.push_back(m.value);
    return out;
}

const QStringList &ReadFont::keys()
{
    static const QStringList k { QStringLiteral("system"), QStringLiteral("fangSong"), QStringLiteral("hei"),
        QStringLiteral("kai"), QStringLiteral("puHui") };
    return k;
}

// The match is exact, case included. The word inherit is no preset here although getName has a
// translated text for it, so a caller that takes other names for font files must test for it
// first.
bool ReadFont::isPreset(const QString &name)
{
    return name.isEmpty() || keys().contains(name);
}

QString ReadFont::getName(const QString &name)
{
    if (name.isEmpty())
        return Tr::text(QStringLiteral("pref_read_font_system"));
    // kai gives the text key pref_read_font_kai, so a new entry in keys() needs a translation
    // under the same pattern.
    if (keys().contains(name) || name == QLatin1String("inherit"))
        return Tr::text(QString(QStringLiteral("pref_read_font_") + name));
    // Drops the folder and only the last suffix: fonts/My.Font.ttf shows as My.Font.
    return QFileInfo(name).completeBaseName();
}

// --- hot key

HotKey HotKeyJson::defaultBossKey()
{
    HotKey k;
    k.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Lower case, code 113: the id that keyIdOfName gives for keyQ in the older form.
    k.keyId = 'q';
    k.modifiers = { QStringLiteral("control") };
    k.scope = HotKey::Scope::system;
    return k;
}

ordered_json HotKeyJson::toJson(const HotKey &hotKey)
{
    ordered_json o = ordered_json::object();
    o["identifier"] = hotKey.identifier.toStdString();
    ordered_json key = ordered_json::object();
    // keyId wins when both are set, as it does in fromJson. With neither set, key is written as an
    // empty object, which fromJson refuses, so a hot key needs one of them to survive the round
    // trip.
    if (hotKey.keyId)
        key["keyId"] = *hotKey.keyId;
    else if (hotKey.usageCode)
        key["usageCode"] = *hotKey.usageCode;
    o["key"] = key;
    // An empty list is written as null; readModifiers takes an absent entry, null and an empty
    // list alike.
    if (hotKey.modifiers.isEmpty()) {
        o["modifiers"] = nullptr;
    } else {
        ordered_json mods = ordered_json::array();
        for (const QString &m : hotKey.modifiers)
            mods.push_back(m.toStdString());
        o["modifiers"] = mods;
    }
    o["scope"] = hotKey.scope == HotKey::Scope::inapp ? "inapp" : "system";
    return o;
}

namespace {

// Lenient about absence, strict about content: one unknown or non-text entry fails the whole hot
// key.
QStringList readModifiers(const ordered_json &object)
{
    QStringList out;
    const auto it = object.find("modifiers");
    if (it == object.end() || it->is_null())
        return out;
    if (!it->is_array())
        throw std::runtime_error("modifiers is not a list");
    for (const auto &m : *it) {
        if (!m.is_string())
            throw std::runtime_error("a modifier is not a name");
        const QString name = QString::fromStdString(m.get<std::string>());
        if (!HotKey::modifierNames().contains(name))
            throw std::runtime_error("unknown modifier");
        // Repeats are dropped and the order of first appearance is kept, so control given twice
        // reads as one control.
        if (!out.contains(name))
            out << name;
    }
    return out;
}

// An absent or null scope means system, as in the default boss key. The two names are compared
// with regard to case, and other text throws.
HotKey::Scope readScope(const ordered_json &object)
{
    const auto it = object.find("scope");
    if (it == object.end() || it->is_null())
        return HotKey::Scope::system;
    if (!it->is_string())
        throw std::runtime_error("scope is not a name");
    const std::string s = it->get<std::string>();
    if (s == "system")
        return HotKey::Scope::system;
    if (s == "inapp")
        return HotKey::Scope::inapp;
    throw std::runtime_error("unknown scope");
}

// A missing or non-text identifier is replaced by a fresh UUID and not refused. Reading the same
// object twice then gives two different identifiers, so the result has to be saved if the
// identifier is to last.
QString readIdentifier(const ordered_json &object)
{
    const auto it = object.find("identifier");
    if (it != object.end() && it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The older form names the key: "keyA".."keyZ", "digit0".."digit9", "f1".."f24", "space", "escape"
// (the word compared without regard to case).
std::optional<qint64> keyIdOfName(const QString &name)
{
    // Demands the exact length, so the at() calls below stay in range and keyAB does not match.
    const auto word = [&name](QLatin1String prefix, qsizetype rest) {
        return name.size() == prefix.size() + rest && name.startsWith(prefix, Qt::CaseInsensitive);
    };
    // isLetter also accepts letters outside ASCII; the 0x80 bound limits this to a to z. keyQ and
    // KEYq both give 113.
    if (word(QLatin1String("key"), 1) && name.at(3).isLetter() && name.at(3).unicode() < 0x80)
        return name.at(3).toLower().unicode();
    // The id is the character's code, not the digit's value: digit7 gives 55.
    if (word(QLatin1String("digit"), 1) && name.at(5).isDigit() && name.at(5).unicode() < 0x80)
        return name.at(5).unicode();
    // Leaves room for one or two digits after the f. f12 gives kFunctionKeyId + 11, f0 and f25 are
    // out of range, and the test for a leading 0 refuses f05.
    if (name.size() >= 2 && name.size() <= 3 && name.startsWith(QLatin1Char('f'), Qt::CaseInsensitive)) {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 24 && name.at(1) != QLatin1Char('0'))
            return HotKey::kFunctionKeyId + n - 1;
    }
    if (name.compare(QLatin1String("space"), Qt::CaseInsensitive) == 0)
        return HotKey::kSpaceKeyId;
    if (name.compare(QLatin1String("escape"), Qt::CaseInsensitive) == 0)
        return HotKey::kEscapeKeyId;
    return std::nullopt;
}

} // namespace

// A text keyCode marks the older form and wins over a key object; a keyCode of another type is
// ignored, and key must then be present. Identifier, modifiers and scope are read the same way for
// both forms. A bad part throws before the return, so the caller never gets a half-filled hot key.
HotKey HotKeyJson::fromJson(const ordered_json &object)
{
    if (!object.is_object())
        throw std::runtime_error("a hot key is not an object");
    HotKey k;
    const auto keyCode = object.find("keyCode");
    if (keyCode != object.end() && keyCode->is_string()) {
        k.keyId = keyIdOfName(QString::fromStdString(keyCode->get<std::string>()));
        if (!k.keyId)
            throw std::runtime_error("unknown key name");
    } else {
        const auto key = object.find("key");
        if (key == object.end() || !key->is_object())
            throw std::runtime_error("a hot key without a key");
        const auto id = key->find("keyId");
        const auto usage = key->find("usageCode");
        // An entry that is not stored as an integer, such as 113.0, counts as absent, and
        // usageCode is tried next.
        if (id != key->end() && id->is_number_integer())
            k.keyId = id->get<qint64>();
        else if (usage != key->end() && usage->is_number_integer())
            k.usageCode = usage->get<qint64>();
        else
            throw std::runtime_error("a hot key names no known key");
    }
    k.identifier = readIdentifier(object);
    k.modifiers = readModifiers(object);
    k.scope = readScope(object);
    return k;
}

// --- colour pairs

ColorPair ColorPair::value(quint32 foregroundArgb, quint32 backgroundArgb)
{
    return { colorOfArgb(foregroundArgb), colorOfArgb(backgroundArgb) };
}

bool ColorPair::operator==(const ColorPair &other) const
{
    // QColor's own operator also compares the colour model and finer components, so a red built
    // from HSV would differ from the same red built from RGB. The 32-bit values make them equal.
    return argbOf(foreground) == argbOf(other.foreground) && argbOf(background) == argbOf(other.background);
}

// Built during static initialisation, so a static initialiser in another source file cannot count
// on these constants. The leading FF is full opacity. light_4 is the exception among the light
// pairs: its text is lighter than its page.
const ColorPair ColorPair::light_0 = ColorPair::value(0xFF2C2C2C, 0xFFF9F7F4);
const ColorPair ColorPair::light_1 = ColorPair::value(0xFF2C2C2C, 0xFFE5DBC6);
const ColorPair ColorPair::light_2 = ColorPair::value(0xFF2C2C2C, 0xFFE8E2DB);
const ColorPair ColorPair::light_3 = ColorPair::value(0xFF2C2C2C, 0xFFD6E0C6);
const ColorPair ColorPair::light_4 = ColorPair::value(0xFFC2C2C2, 0xFF565454);
// Text and page darken together, by 0x22 and 0x08 per channel at each step, from EE on 20 down to
// 66 on 00.
const ColorPair ColorPair::dark_0 = ColorPair::value(0xFFEEEEEE, 0xFF202020);
const ColorPair ColorPair::dark_1 = ColorPair::value(0xFFCCCCCC, 0xFF181818);
const ColorPair ColorPair::dark_2 = ColorPair::value(0xFFAAAAAA, 0xFF101010);
const ColorPair ColorPair::dark_3 = ColorPair::value(0xFF888888, 0xFF080808);
const ColorPair ColorPair::dark_4 = ColorPair::value(0xFF666666, 0xFF000000);

std::vector<ColorPair> ColorPair::lights()
{
    return { light_0, light_1, light_2, light_3, light_4 };
}

// Pairs light and dark by number, in the order of lights(), so an index into one list fits the
// other.
std::vector<ColorPairTuple> ColorPairTuple::values()
{
    return { { ColorPair::light_0, ColorPair::dark_0 }, { ColorPair::light_1, ColorPair::dark_1 },
        { ColorPair::light_2, ColorPair::dark_2 }, { ColorPair::light_3, ColorPair::dark_3 },
        { ColorPair::light_4, ColorPair::dark_4 } };
}
