#pragma once

#include "business/model/Collation.h"
#include "business/prefs/Prefs.h"
#include "platform/hotkeys/HotKey.h"

#include <QColor>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Value types and enumerations of the typed preferences.

// A user-interface locale as stored: a language code and an optional country code.
struct LocaleId {
    QString languageCode;
    QString countryCode; // empty: none

    // "en" or "zh_HK".
    QString name() const;
    QLocale toQLocale() const;
    // Deprecated language and region codes replaced by their current ones ("iw" -> "he").
    LocaleId normalized() const;
    static LocaleId fromQLocale(const QLocale &locale);
    bool operator==(const LocaleId &) const = default;
};

// How a seed colour becomes a colour scheme.
enum class PksAlgorithm { chroma, material };
// Light/dark mode of the app (the toolkit's theme mode).
enum class ThemeMode { system, light, dark };
// What the home shelf shows in its toolbar.
enum class PksShelfBar { none, manage, group };
// Page-turn modes, in the order offered to the user; the page-turn engine declares the same
// enumeration under the same guard.
#ifndef READER_FLIP_MODE_ENUM
#define READER_FLIP_MODE_ENUM
enum class FlipMode { simulation, erase, cover, pan, scroll, fade, direct };
#endif
// What a status-bar slot of the reader shows.
enum class ReadStatus { none, chapter, book, progress, system };
// Action of a tap zone; stored by index.
enum class TapAreaAction { none, menu, prevPage, nextPage, prevChapter, nextChapter, bookmark, toc };
// Read-aloud playback handler.
enum class SpeechEngine { segmented, audio };
// Style of the floating read-aloud control.
enum class SpeechFloat { square, bar, disabled };
// Chinese script conversions of chapter text.
enum class OpenCCMode { none, s2t, t2s, s2tw, tw2s, s2hk, hk2s, s2twp, tw2sp, t2tw, hk2t, t2hk, t2jp, jp2t, tw2t };
// Device orientations the app allows.
enum class DeviceOrientation { landscapeLeft, landscapeRight, portraitUp, portraitDown };

namespace PrefsEnums {
const std::vector<EnumMember<PksAlgorithm>> &algorithms();
const std::vector<EnumMember<ThemeMode>> &themeModes();
const std::vector<EnumMember<PksShelfBar>> &shelfBars();
const std::vector<EnumMember<FlipMode>> &flipModes();
const std::vector<EnumMember<ReadStatus>> &readStatuses();
const std::vector<EnumMember<TapAreaAction>> &tapAreaActions();
const std::vector<EnumMember<SpeechEngine>> &speechEngines();
const std::vector<EnumMember<SpeechFloat>> &speechFloats();
const std::vector<EnumMember<OpenCCMode>> &openCCModes();
const std::vector<EnumMember<Collation>> &collations();
} // namespace PrefsEnums

// The page-turn modes offered to the user, all in the enumeration's order.
struct FlipModeExt {
    static std::vector<FlipMode> supports();
};

// The preset reading fonts, in this order: system, fangSong, hei, kai, puHui.
struct ReadFont {
    static const QStringList &keys();
    // Empty names and preset keys are presets.
    static bool isPreset(const QString &name);
    // The text to show for a font name: the translated preset name, or an imported file's base name.
    static QString getName(const QString &name);
};

// The JSON form of a hot key as the preferences keep it ("bossKey").
namespace HotKeyJson {
// Control+Q, scope system, with a fresh identifier.
HotKey defaultBossKey();
ordered_json toJson(const HotKey &key);
// Throws std::runtime_error for an object that names no known key, modifier or scope.
HotKey fromJson(const ordered_json &object);
} // namespace HotKeyJson

// A text colour on a page colour.
struct ColorPair {
    QColor foreground;
    QColor background;

    static ColorPair value(quint32 foregroundArgb, quint32 backgroundArgb);
    bool operator==(const ColorPair &other) const;

    static const ColorPair light_0, light_1, light_2, light_3, light_4;
    static const ColorPair dark_0, dark_1, dark_2, dark_3, dark_4;
    static std::vector<ColorPair> lights();
};

struct ColorPairTuple {
    ColorPair light;
    ColorPair dark;
    bool operator==(const ColorPairTuple &other) const = default;
    static std::vector<ColorPairTuple> values();
};

// A colour's 32-bit ARGB value.
inline quint32 argbOf(const QColor &color)
{
    return static_cast<quint32>(color.rgba());
}
inline QColor colorOfArgb(quint32 argb)
{
    return QColor::fromRgba(argb);
}
