/*
 * Reads and writes reader themes, which are JSON documents holding named sections, each with an
 * "attributes" object. The ThemeValues readers treat a missing or null entry as absent and throw
 * ReaderThemeError on a wrong type. ReaderThemeExt builds themes on them: establish fills in
 * defaults, factory adds an identity, and the presets and basic() then overwrite chosen values.
 * Functions that take a const ReaderTheme still change it, because doc() hands out a writable
 * document.
 */
#include "ui/read3rd/engine/ReaderTheme.h"

#include "business/prefs/PrefsRead.h"
#include "ui/read3rd/engine/ThemeValues.h"

#include <QColor>
#include <QDateTime>

#include <climits>

using json = nlohmann::ordered_json;

namespace ThemeValues {

namespace {

// Marked noreturn, so callers can go on after the check as if the type were right.
[[noreturn]] void typeError(const std::string &where, const char *expected)
{
    throw ReaderThemeError("theme value " + where + " is not " + expected);
}

} // namespace

// The pointer leads into `doc` and holds only until the document changes. A null result means that
// the section or its attributes are absent; a present value of another type throws.
const json *attributes(const json &doc, const std::string &section)
{
    const auto it = doc.find(section);
    if (it == doc.end() || it->is_null())
        return nullptr;
    if (!it->is_object())
        typeError(section, "an object");
    const auto attrs = it->find("attributes");
    if (attrs == it->end() || attrs->is_null())
        return nullptr;
    if (!attrs->is_object())
        typeError(section + ".attributes", "an object");
    return &*attrs;
}

// Creates what is missing, but throws on a section of the wrong type instead of replacing it.
// ordered_json keeps its members in a vector, so adding a section can move the others: don't hold
// the returned reference across a write that may add one.
json &attributesForWrite(json &doc, const std::string &section)
{
    json &sec = doc[section];
    if (sec.is_null())
        sec = json::object();
    if (!sec.is_object())
        typeError(section, "an object");
    json &attrs = sec["attributes"];
    if (attrs.is_null())
        attrs = json::object();
    if (!attrs.is_object())
        typeError(section + ".attributes", "an object");
    return attrs;
}

// Finds the raw value without checking its type; an explicit null counts as absent, so callers
// need just one test.
const json *value(const json &doc, const std::string &section, const char *key)
{
    const json *attrs = attributes(doc, section);
    if (!attrs)
        return nullptr;
    const auto it = attrs->find(key);
    if (it == attrs->end() || it->is_null())
        return nullptr;
    return &*it;
}

namespace {

// The value when present, after checking its type.
const json *checked(const json &doc, const std::string &section, const char *key, bool (json::*is)() const noexcept,
    const char *expected)
{
    const json *v = value(doc, section, key);
    if (v && !(v->*is)())
        typeError(section + "." + key, expected);
    return v;
}

} // namespace

std::optional<double> number(const json &doc, const std::string &section, const char *key)
{
    // is_number accepts integers as well, so a stored 20 reads as 20.0.
    const json *v = checked(doc, section, key, &json::is_number, "a number");
    return v ? std::optional<double>(v->get<double>()) : std::nullopt;
}

std::optional<long long> integer(const json &doc, const std::string &section, const char *key)
{
    // Stricter than number(): a stored 20.0 is a floating-point value and throws.
    const json *v = checked(doc, section, key, &json::is_number_integer, "an integer");
    if (!v)
        return std::nullopt;
    // Capped because a plain conversion would wrap: 18446744073709551615 would become -1.
    if (v->is_number_unsigned() && v->get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
        return LLONG_MAX;
    return v->get<long long>();
}

std::optional<bool> flag(const json &doc, const std::string &section, const char *key)
{
    const json *v = checked(doc, section, key, &json::is_boolean, "a boolean");
    return v ? std::optional<bool>(v->get<bool>()) : std::nullopt;
}

std::optional<QString> text(const json &doc, const std::string &section, const char *key)
{
    const json *v = checked(doc, section, key, &json::is_string, "text");
    return v ? std::optional<QString>(QString::fromStdString(v->get_ref<const std::string &>())) : std::nullopt;
}

std::optional<QString> filledText(const json &doc, const std::string &section, const char *key)
{
    // Empty text counts as absent here, so a caller can fall back as it would for a missing key;
    // text() returns it as present.
    auto t = text(doc, section, key);
    if (t && t->isEmpty())
        return std::nullopt;
    return t;
}

} // namespace ThemeValues

using namespace ThemeValues;

namespace {

QString nowMillis()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

json jsonText(const QString &text)
{
    return text.toStdString();
}

// For keys at the top of the document, outside any section. Missing and null both give an empty
// string, while another type throws.
QString topText(const json &doc, const char *key)
{
    const auto it = doc.find(key);
    if (it == doc.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw ReaderThemeError(std::string("theme value ") + key + " is not text");
    return QString::fromStdString(it->get_ref<const std::string &>());
}

bool missing(const json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null();
}

// Writes a default only where the key is missing or null. A value already there stays, whatever
// its type, since the check comes later on reading.
void fill(json &doc, const char *section, const char *key, json value)
{
    json &attrs = attributesForWrite(doc, section);
    if (missing(attrs, key))
        attrs[key] = std::move(value);
}

// The value comes in as a copy, so it may be taken from the same document: the copy is complete
// before attributesForWrite can move anything.
void set(json &doc, const char *section, const char *key, json value)
{
    attributesForWrite(doc, section)[key] = std::move(value);
}

// "#" and the colour's ARGB value in lower-case hexadecimal.
json colorText(const QColor &color)
{
    return jsonText(QLatin1Char('#') + QString::number(color.rgba(), 16));
}

struct PresetSpec {
    const char *id;
    const char *name;
    const char *background;
    const char *color;
};

// normal(), white(), eye() and night() pick their rows by index, so the order matters. The ids are
// listed again in presets(); a new row needs its id there too, or reset() will ignore that theme.
const PresetSpec kPresetSpecs[] = {
    { "default", "默认", "#F0DFBA", "#222222" },
    { "white", "黑白", "#f5f5f5", "#222222" },
    { "eye", "护眼", "#E3EDCD", "#222222" },
    { "night", "夜间", "#000000", "#aaaaaa" },
};

ReaderTheme buildPreset(const PresetSpec &spec)
{
    // The factory comes first because it fills in the defaults and sets "pin" to false; the lines
    // below then override these for a preset.
    ReaderTheme theme = ReaderThemeExt::factory(QString::fromUtf8(spec.id), QString::fromUtf8(spec.name));
    json &doc = theme.doc();
    doc["i18n"] = std::string("typing_theme_") + spec.id;
    doc["pin"] = true;
    set(doc, "global", "backgroundColor", spec.background);
    set(doc, "global", "color", spec.color);
    set(doc, "darkGlobal", "backgroundColor", "#000000");
    set(doc, "darkGlobal", "color", "#aaaaaa");
    return theme;
}

// Adds `delta` to a number, keeping an integer an integer.
json shifted(const json &number, int delta)
{
    // A size of 20 becomes 21, and 20.5 becomes 21.5. Going through double for both would store
    // 21.0, which ThemeValues::integer rejects.
    if (number.is_number_integer())
        return number.get<long long>() + delta;
    return number.get<double>() + delta;
}

// Puts one size on all four sections, so with content at 20 and the title at 28, plusFont leaves
// both at 21. `size` must not refer into `doc`, which is written in the loop.
void setAllFontSizes(json &doc, const json &size)
{
    for (const char *section : { "global", "title", "subTitle", "content" })
        set(doc, section, "fontSize", size);
}

} // namespace

// --- ReaderTheme

ReaderTheme::ReaderTheme()
    : m_doc(std::make_shared<json>(json::object()))
{
}

ReaderTheme ReaderTheme::fromJson(json object)
{
    // Only the outermost type is checked here; sections and values are checked when they are read.
    if (!object.is_object())
        throw ReaderThemeError("a theme must be a JSON object");
    ReaderTheme theme;
    *theme.m_doc = std::move(object);
    return theme;
}

QString ReaderTheme::id() const
{
    return topText(*m_doc, "id");
}

QString ReaderTheme::name() const
{
    return topText(*m_doc, "name");
}

// --- ReaderThemeExt

namespace ReaderThemeExt {

const QStringList &sectionKeys()
{
    // The last seven names are the first seven passed through darkKey, in the same order.
    // establish creates a section for each name.
    static const QStringList keys { QStringLiteral("global"), QStringLiteral("status"), QStringLiteral("title"),
        QStringLiteral("subTitle"), QStringLiteral("content"), QStringLiteral("talk"), QStringLiteral("firstContent"),
        QStringLiteral("darkGlobal"), QStringLiteral("darkStatus"), QStringLiteral("darkTitle"),
        QStringLiteral("darkSubTitle"), QStringLiteral("darkContent"), QStringLiteral("darkTalk"),
        QStringLiteral("darkFirstContent") };
    return keys;
}

QString darkKey(const QString &section)
{
    // Guards at(0), which needs at least one character. "subTitle" becomes "darkSubTitle".
    if (section.isEmpty())
        return QStringLiteral("dark");
    return QStringLiteral("dark") + section.at(0).toUpper() + section.mid(1);
}

// Brings any theme to a complete state without touching values it already has, so calling it again
// changes nothing. A "fontSize" of 18 stays 18, while a null one becomes 20.
void establish(const ReaderTheme &theme)
{
    json &doc = theme.doc();
    for (const QString &key : sectionKeys())
        attributesForWrite(doc, key.toStdString());
    // Read once, so a theme lacking both name and id gets the same text for the two.
    const QString now = nowMillis();
    if (missing(doc, "name"))
        doc["name"] = jsonText(now);
    if (missing(doc, "id"))
        doc["id"] = jsonText(now);
    if (missing(doc, "pin"))
        doc["pin"] = false;
    for (const char *padding : { "paddingLeft", "paddingRight", "paddingTop", "paddingBottom" })
        fill(doc, "global", padding, 16);
    fill(doc, "global", "autoColumn", true);
    fill(doc, "global", "columns", 1);
    fill(doc, "global", "columnSpacing", 16);
    fill(doc, "global", "lineSpacing", 8);
    fill(doc, "global", "paragraphSpacing", 12);
    fill(doc, "global", "fontSize", 20);
    fill(doc, "status", "paddingTop", 0);
    fill(doc, "status", "paddingBottom", 0);
    fill(doc, "title", "textAlign", "center");
    fill(doc, "title", "fontSize", 28);
    fill(doc, "title", "fontWeight", 7);
    fill(doc, "subTitle", "textAlign", "center");
    fill(doc, "subTitle", "fontSize", 24);
    fill(doc, "subTitle", "fontWeight", 7);
    fill(doc, "content", "textIndent", 2);
    fill(doc, "content", "fontSize", 20);
}

ReaderTheme factory(const QString &id, const QString &name)
{
    ReaderTheme theme;
    establish(theme);
    json &doc = theme.doc();
    // Set after establish, replacing the time stamps it put in for the missing name and id.
    doc["name"] = jsonText(name);
    doc["id"] = jsonText(id);
    doc["pin"] = false;
    return theme;
}

const QStringList &presets()
{
    static const QStringList ids { QStringLiteral("default"), QStringLiteral("white"), QStringLiteral("eye"),
        QStringLiteral("night") };
    return ids;
}

ReaderTheme normal()
{
    return buildPreset(kPresetSpecs[0]);
}

ReaderTheme white()
{
    return buildPreset(kPresetSpecs[1]);
}

ReaderTheme eye()
{
    return buildPreset(kPresetSpecs[2]);
}

ReaderTheme night()
{
    return buildPreset(kPresetSpecs[3]);
}

ReaderTheme preset(const QString &id)
{
    for (const PresetSpec &spec : kPresetSpecs)
        if (id == QLatin1String(spec.id))
            return buildPreset(spec);
    // An unknown id gives a bare document without sections, unlike empty(), which carries all the
    // defaults.
    return {};
}

ReaderTheme empty()
{
    return factory(QStringLiteral("empty"), QString());
}

// Builds a theme from the older layout and colour preferences. They are read at the time of the
// call, so a later change to them does not reach a theme already returned.
ReaderTheme basic()
{
    using Old = PrefsReadLayoutOld;
    using Colors = PrefsReadTheme;
    ReaderTheme theme = factory(QStringLiteral("basic"), QStringLiteral("基础版"));
    json &doc = theme.doc();
    const json font = jsonText(Old::fontName());
    const int fontSize = Old::fontSize();
    // A column count of 0 stands for automatic columns: it is stored as it is, and "autoColumn"
    // becomes true. The title sizes follow the text size, so 18 gives 23 for the title and 21 for
    // the subtitle.
    const int column = Old::column();

    set(doc, "global", "fontFamily", font);
    set(doc, "global", "fontSize", fontSize);
    set(doc, "global", "lineSpacing", Old::lineSpacing());
    set(doc, "global", "letterSpacing", Old::letterSpacing());
    set(doc, "global", "paragraphSpacing", Old::paragraphSpacing());
    set(doc, "global", "paddingLeft", Old::marginLeft());
    set(doc, "global", "paddingRight", Old::marginRight());
    set(doc, "global", "paddingTop", Old::marginTop());
    set(doc, "global", "paddingBottom", Old::marginBottom());
    set(doc, "global", "columns", column);
    set(doc, "global", "columnSpacing", Old::columnSpacing());
    set(doc, "global", "autoColumn", column == 0);
    set(doc, "global", "color", colorText(Colors::lightForegroundColor()));
    set(doc, "global", "backgroundColor", colorText(Colors::lightBackgroundColor()));
    set(doc, "global", "backgroundImage", jsonText(Colors::lightBackgroundImage()));

    set(doc, "status", "paddingTop", Old::statusTop());
    set(doc, "status", "paddingBottom", Old::statusBottom());

    set(doc, "title", "fontFamily", font);
    set(doc, "title", "fontSize", fontSize + 5);
    set(doc, "title", "fontWeight", 7);
    set(doc, "subTitle", "fontFamily", font);
    set(doc, "subTitle", "fontSize", fontSize + 3);
    set(doc, "subTitle", "fontWeight", 7);
    set(doc, "content", "fontFamily", font);
    set(doc, "content", "fontSize", fontSize);
    set(doc, "content", "fontWeight", Old::fontWeight());
    set(doc, "content", "textIndent", Old::textIndent());

    set(doc, "darkGlobal", "color", colorText(Colors::darkForegroundColor()));
    set(doc, "darkGlobal", "backgroundColor", colorText(Colors::darkBackgroundColor()));
    set(doc, "darkGlobal", "backgroundImage", jsonText(Colors::darkBackgroundImage()));
    set(doc, "firstContent", "backgroundImage", jsonText(Colors::lightChapterImage()));
    set(doc, "darkFirstContent", "backgroundImage", jsonText(Colors::darkChapterImage()));
    return theme;
}

// Moves values from older keys to the newer ones where the newer are absent, leaving the older
// keys in place. With content.talkColor "#ff0000" and no talk.color, talk.color becomes "#ff0000";
// an existing talk.color wins.
void compatibleWithOld(const ReaderTheme &theme)
{
    json &doc = theme.doc();
    const auto ownOr = [&doc](const char *section, const char *key, const json &fallback) {
        const json *own = value(doc, section, key);
        set(doc, section, key, own ? *own : fallback);
    };
    const auto old = [&doc](const char *section, const char *key) {
        const json *v = value(doc, section, key);
        // An absent old key gives a JSON null, which ownOr then stores; value() reads that as
        // absent, so nothing appears to be set.
        return v ? *v : json();
    };
    ownOr("talk", "fontFamily", old("content", "talkFont"));
    ownOr("talk", "color", old("content", "talkColor"));
    ownOr("darkGlobal", "color", "#aaaaaa");
    ownOr("darkGlobal", "backgroundColor", "#000000");
    ownOr("firstContent", "backgroundImage", old("global", "chapterImage"));
}

ReaderTheme copy(const ReaderTheme &theme)
{
    // fromJson takes its argument by value, so the new theme gets a document of its own and the
    // edits below leave the source alone.
    ReaderTheme result = ReaderTheme::fromJson(theme.doc());
    json &doc = result.doc();
    // A fresh id keeps the copy apart from its source; the copy of a preset is thereby no preset
    // to reset().
    doc["id"] = jsonText(nowMillis());
    doc["name"] = jsonText(theme.name() + QStringLiteral("_copy"));
    doc["i18n"] = "";
    doc["pin"] = false;
    return result;
}

void reset(const ReaderTheme &theme)
{
    const QString id = theme.id();
    if (!presets().contains(id))
        return;
    // Held in a variable because items() only refers to the document; a temporary theme could be
    // gone while the loop still runs.
    const ReaderTheme fresh = preset(id);
    json &doc = theme.doc();
    // Replaces whole top-level entries, so extra attributes inside a preset's sections disappear,
    // while top-level keys the preset lacks remain.
    for (const auto &[key, value] : fresh.doc().items())
        doc[key] = value;
}

void changeSpacing(const ReaderTheme &theme, const QString &preset)
{
    struct Spacing {
        int padding, lineSpacing, paragraphSpacing, letterSpacing;
    };
    // Used for any name not matched below. "wide", for instance, gives padding 20, line and
    // paragraph spacing 8 and letter spacing 4.
    Spacing spacing { 16, 4, 0, 0 };
    if (preset == QLatin1String("compact"))
        spacing = { 12, 2, 0, 0 };
    else if (preset == QLatin1String("wide"))
        spacing = { 20, 8, 8, 4 };
    else if (preset == QLatin1String("ultra"))
        spacing = { 24, 12, 12, 6 };

    establish(theme);
    json &doc = theme.doc();
    for (const char *padding : { "paddingLeft", "paddingRight", "paddingTop", "paddingBottom" })
        set(doc, "global", padding, spacing.padding);
    set(doc, "global", "lineSpacing", spacing.lineSpacing);
    set(doc, "global", "paragraphSpacing", spacing.paragraphSpacing);
    set(doc, "global", "letterSpacing", spacing.letterSpacing);
    // Spacing set on the text sections themselves is overwritten with zeros, so the chosen values
    // stand in "global" alone.
    for (const char *section : { "title", "subTitle", "content" })
        for (const char *key : { "lineSpacing", "paragraphSpacing", "letterSpacing" })
            set(doc, section, key, 0);
}

namespace {

// Throws when the size is absent too, so a theme needs establish, or its own content.fontSize,
// before plusFont or minusFont. The reference leads into `doc`.
const json &contentFontSize(const json &doc)
{
    const json *size = value(doc, "content", "fontSize");
    if (!size || !size->is_number())
        throw ReaderThemeError("theme value content.fontSize is not a number");
    return *size;
}

} // namespace

void plusFont(const ReaderTheme &theme)
{
    json &doc = theme.doc();
    // Copied, because the sizes in the document are about to be overwritten.
    const json size = contentFontSize(doc);
    // The limit is tested before the step: 99 still goes to 100, and 100 stays.
    if (size.get<double>() >= 100)
        return;
    setAllFontSizes(doc, shifted(size, 1));
}

void minusFont(const ReaderTheme &theme)
{
    json &doc = theme.doc();
    const json size = contentFontSize(doc);
    // Likewise 7 still goes to 6, and 6 stays.
    if (size.get<double>() <= 6)
        return;
    setAllFontSizes(doc, shifted(size, -1));
}

const std::vector<SpacingChoice> &kSpacing()
{
    // Built on the first call and then shared by reference, in the order 20, 15, 12, 10.
    static const std::vector<SpacingChoice> choices { { 20, u'\ue643' }, { 15, u'\ue644' }, { 12, u'\ue642' },
        { 10, u'\ue646' } };
    return choices;
}

} // namespace ReaderThemeExt
