#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <vector>

// A theme value of the wrong type (a colour that is not text, columns that are not an
// integer, a section that is not an object). Values are never coerced.
class ReaderThemeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A reader theme document: one JSON object, edited in place and shared by reference. Copies
// of a ReaderTheme see the same object; ReaderThemeExt::copy makes an independent one.
// Keys the reader does not know survive every operation; a null value counts as missing.
class ReaderTheme
{
public:
    // A new, empty document.
    ReaderTheme();
    // Throws ReaderThemeError when the value is not a JSON object.
    static ReaderTheme fromJson(nlohmann::ordered_json object);

    nlohmann::ordered_json &doc() const { return *m_doc; }
    bool sameDocument(const ReaderTheme &other) const { return m_doc == other.m_doc; }

    // Top-level texts; empty when missing, ReaderThemeError when not text.
    QString id() const;
    QString name() const;

private:
    std::shared_ptr<nlohmann::ordered_json> m_doc;
};

// The pure operations on one theme document.
namespace ReaderThemeExt {

// The seven light section keys, then their seven dark twins.
const QStringList &sectionKeys();
// "darkContent" for "content".
QString darkKey(const QString &section);

// Adds missing sections and attribute sets, the identity and the default attributes.
void establish(const ReaderTheme &theme);
ReaderTheme factory(const QString &id, const QString &name);

// "default", "white", "eye", "night".
const QStringList &presets();
ReaderTheme normal();
ReaderTheme white();
ReaderTheme eye();
ReaderTheme night();
// A fresh preset by id; an empty document for any other id.
ReaderTheme preset(const QString &id);
// Shown before the themes are loaded.
ReaderTheme empty();
// The theme of the old layout preferences, read now.
ReaderTheme basic();

// Moves values of older theme files to their current keys.
void compatibleWithOld(const ReaderTheme &theme);
// An independent copy with a new id, "_copy" after the name, no translation key, unpinned.
ReaderTheme copy(const ReaderTheme &theme);
// Restores a preset's built-in values; other themes are left alone.
void reset(const ReaderTheme &theme);
// "compact", "regular", "wide" or "ultra" (anything else acts as "regular").
void changeSpacing(const ReaderTheme &theme, const QString &preset);
void plusFont(const ReaderTheme &theme);
void minusFont(const ReaderTheme &theme);

// The quick line-spacing choices of the layout panel with their icon-font glyphs.
struct SpacingChoice {
    int value;
    char16_t icon;
};
const std::vector<SpacingChoice> &kSpacing();

} // namespace ReaderThemeExt
