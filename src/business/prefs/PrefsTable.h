/*
 * Holds the preference keys as X-macro tables, so that one row yields an accessor pair, a property
 * and a key name that cannot drift apart. A user of a table defines a macro with the row's
 * parameters and passes its bare name as X; the table then expands to one call of it per row, in
 * row order. READER_PREF_KEYS chains the nine tables, while READER_PREF_ACCESSORS runs one table
 * twice inside a class. Nothing in a row is compiled here: types and enum values are looked up
 * where the table is expanded, so a mistake in a row shows up as a compile error there.
 */
#pragma once

#include "business/prefs/PrefsForms.h"

// Defaults too long for a row of the table: the cloud read-aloud service's address, client token, the
// extension id its Origin header names, the user agent it is asked with, and the page that lists
// the on-device voice model archives.
namespace PrefDefaults {
// These constants are passed as template arguments
// (`PrefForm::Text<PrefDefaults::speechCloudUrl>`), so they must stay constexpr, and inline lets
// the header be included in several translation units without duplicate definitions. The rows need
// the `PrefDefaults::` prefix, because inside the operation set the plain name means the accessor.
// The address has no path and no trailing slash, so a path joined to it has to bring its own
// slash.
inline constexpr PrefForm::Literal speechCloudUrl { "https://speech.platform.bing.com" };
// Kept as text rather than as a number: 32 hexadecimal digits make 128 bits, more than a 64-bit
// integer holds, and the Text form of the row takes a Literal.
inline constexpr PrefForm::Literal speechCloudToken { "6A5AA1D4EAFF4E9FB37E23D68491D6F4" };
// The bare id, not a complete Origin value: an origin also needs a scheme in front of the host,
// which has to be added where the header is built.
inline constexpr PrefForm::Literal speechCloudOrigin { "jdiccldimpdaibmpdkjnbmckianbfold" };
// The three pieces are adjacent string literals that the compiler joins into one. The space at the
// end of the first and second piece is part of the value; without it the text would run together
// as `537.36(KHTML` and `537.36Edg`.
inline constexpr PrefForm::Literal speechCloudAgent { "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                                      "(KHTML, like Gecko) Chrome/103.0.5060.66 Safari/537.36 "
                                                      "Edg/103.0.1264.44" };
// The address names one release tag, not an archive, so a voice model cannot be downloaded from it
// directly; an archive's own address has to be found from the page.
inline constexpr PrefForm::Literal onnxDownloadUrl { "https://github.com/k2-fsa/sherpa-onnx/releases/tag/tts-models" };
} // namespace PrefDefaults

// The one table of the preference keys. A row:
//   X(group, Class, name, key, access, Form)
// group   the property group screens bind to (`PrefGroups.<group>.<name>`);
// Class   the operation set that holds the typed accessors;
// name    the accessor and property name; key the stored key text;
// access  gen: getter and setter generated from the form;
//         getter: only the getter generated (the setter has a signature of its own);
//         manual: both written by hand (a rule beyond the form);
// Form    stored form, default and bounds (PrefsForms.h).
// The typed accessors (PrefsAccessors.cpp), the property groups (PrefGroups) and the key
// names (`Class::Key::name`) all come from these rows.

#define READER_PREFS_SYSTEM(X)                                                                                         \
    X(system, PrefsSystem, locale, "locale", gen, PrefForm::Locale)                                                    \
    X(system, PrefsSystem, themeMode, "themeMode", gen,                                                                \
        PrefForm::ByName<ThemeMode, PrefsEnums::themeModes, ThemeMode::system>)                                        \
    X(system, PrefsSystem, lightSeedColor, "lightSeedColor", gen, PrefForm::Color<0xFF9E9E9E, false>)                  \
    X(system, PrefsSystem, darkSeedColor, "darkSeedColor", gen, PrefForm::Color<0xFF9E9E9E, false>)                    \
    X(system, PrefsSystem, algorithm, "algorithm", gen,                                                                \
        PrefForm::ByName<PksAlgorithm, PrefsEnums::algorithms, PksAlgorithm::chroma>)                                  \
    X(system, PrefsSystem, globalFontName, "globalFontName", gen, PrefForm::Text<"system">)                            \
    X(system, PrefsSystem, followReaderTheme, "followReaderTheme", gen, PrefForm::Switch<false>)                       \
    X(system, PrefsSystem, autoRotate, "autoRotate", gen, PrefForm::Switch<false>)                                     \
    X(system, PrefsSystem, brightness, "brightness", gen, PrefForm::Real<1.0, 0.1, 1.0>)                               \
    X(system, PrefsSystem, useSystemBrightness, "useSystemBrightness", gen, PrefForm::Switch<true>)                    \
    X(system, PrefsSystem, eyeProtectionMode, "eyeProtectionMode", gen, PrefForm::Switch<false>)                       \
    X(system, PrefsSystem, autoSync, "autoSync", gen, PrefForm::Switch<true>)                                          \
    X(system, PrefsSystem, bossKey, "bossKey", gen, PrefForm::HotKeyText)                                              \
    X(system, PrefsSystem, windowWidth, "windowWidth", gen, PrefForm::Real<375.0, 375.0>)                              \
    X(system, PrefsSystem, windowHeight, "windowHeight", gen, PrefForm::Real<667.0, 667.0>)                            \
    X(system, PrefsSystem, iconName, "iconName", gen, PrefForm::Text<"">)                                              \
    X(system, PrefsSystem, lastVersion, "lastVersion", gen, PrefForm::Text<"">)                                        \
    X(system, PrefsSystem, lastBuildNumber, "lastBuildNumber", gen, PrefForm::Text<"1">)                               \
    X(system, PrefsSystem, shelfBar, "shelfBar", gen,                                                                  \
        PrefForm::ByName<PksShelfBar, PrefsEnums::shelfBars, PksShelfBar::group>)                                      \
    X(system, PrefsSystem, lightGlobalBackdrop, "lightGlobalBackdrop", gen, PrefForm::Text<"">)                        \
    X(system, PrefsSystem, darkGlobalBackdrop, "darkGlobalBackdrop", gen, PrefForm::Text<"">)

// Range takes the default first, then the lower and upper bound: `Range<8, 1, 20>` is 8 within 1
// to 20. Zero is a legal value for pauseCount but not for the other two, so code that divides or
// waits by pauseCount must cope with it. PrefsNetwork in PrefsSystem.h spells out the same three
// pairs with int values, so a renamed row, or a form with another value type, needs the same
// change there.
#define READER_PREFS_NETWORK(X)                                                                                        \
    X(network, PrefsNetwork, concurrency, "concurrency", gen, PrefForm::Range<8, 1, 20>)                               \
    X(network, PrefsNetwork, pauseCount, "pauseCount", gen, PrefForm::Range<20, 0, 100>)                               \
    X(network, PrefsNetwork, searchCacheDay, "searchCacheDay", gen, PrefForm::Range<5, 1, 30>)

// Shares the property group readLayout with the next table but has an operation set of its own, so
// a name must be unique across both tables or the group would get the same property twice. flip
// and flipAutoMode use the same FlipMode name table and differ in their default, simulation
// against scroll; a value added to FlipMode therefore concerns both rows.
#define READER_PREFS_READ_LAYOUT(X)                                                                                    \
    X(readLayout, PrefsReadLayout, theme, "theme", gen, PrefForm::Text<"">)                                            \
    X(readLayout, PrefsReadLayout, flip, "flip", gen,                                                                  \
        PrefForm::ByName<FlipMode, PrefsEnums::flipModes, FlipMode::simulation>)                                       \
    X(readLayout, PrefsReadLayout, flipVertical, "flipVertical", gen, PrefForm::Switch<false>)                         \
    X(readLayout, PrefsReadLayout, flipReverse, "flipReverse", gen, PrefForm::Switch<false>)                           \
    X(readLayout, PrefsReadLayout, flipAutoMode, "flipAutoMode", gen,                                                  \
        PrefForm::ByName<FlipMode, PrefsEnums::flipModes, FlipMode::scroll>)                                           \
    X(readLayout, PrefsReadLayout, flipAutoSpeed, "flipAutoSpeed", gen, PrefForm::SetRange<4, 0, 9>)                   \
    X(readLayout, PrefsReadLayout, cleanMode, "cleanMode", gen, PrefForm::Switch<false>)                               \
    X(readLayout, PrefsReadLayout, cleanUseFullscreen, "cleanUseFullscreen", gen, PrefForm::Switch<false>)             \
    X(readLayout, PrefsReadLayout, disableMenu, "disableMenu", gen, PrefForm::Switch<false>)                           \
    X(readLayout, PrefsReadLayout, systemStatusBar, "systemStatusBar", gen, PrefForm::Switch<false>)                   \
    X(readLayout, PrefsReadLayout, lingdongIsland, "lingdongIsland", gen, PrefForm::Switch<false>)                     \
    X(readLayout, PrefsReadLayout, leftHandMode, "leftHandMode", gen, PrefForm::Switch<false>)                         \
    X(readLayout, PrefsReadLayout, splitChTitle, "splitChTitle", gen, PrefForm::Switch<true>)                          \
    X(readLayout, PrefsReadLayout, highlightTalk, "highlightTalk", gen, PrefForm::Switch<false>)                       \
    X(readLayout, PrefsReadLayout, narrationButton, "narrationButton", gen, PrefForm::Switch<true>)

// Here group and class differ: screens bind to `PrefGroups.readLayout.fontSize`, while C++ code
// calls `PrefsReadLayoutOld::fontSize()`. The key texts carry no group or class prefix, so a new
// row needs a key that no other table uses. Zero lies within the bounds of every row except
// fontSize, whose range is 6 to 50, and it is the default of letterSpacing, column, statusTop and
// statusBottom. A zero read from these rows is thus a real setting and must not be taken for "not
// set".
#define READER_PREFS_READ_LAYOUT_OLD(X)                                                                                \
    X(readLayout, PrefsReadLayoutOld, fontName, "fontName", gen, PrefForm::Text<"system">)                             \
    X(readLayout, PrefsReadLayoutOld, fontSize, "fontSize", gen, PrefForm::Range<18, 6, 50>)                           \
    X(readLayout, PrefsReadLayoutOld, fontWeight, "fontWeight", gen, PrefForm::Range<3, 0, 8>)                         \
    X(readLayout, PrefsReadLayoutOld, letterSpacing, "letterSpacing", gen, PrefForm::Range<0, 0, 10>)                  \
    X(readLayout, PrefsReadLayoutOld, lineSpacing, "lineSpacing", gen, PrefForm::Range<12, 0, 100>)                    \
    X(readLayout, PrefsReadLayoutOld, textIndent, "textIndent", gen, PrefForm::Range<2, 0, 10>)                        \
    X(readLayout, PrefsReadLayoutOld, titleSpacing, "titleSpacing", gen, PrefForm::Range<30, 0, 100>)                  \
    X(readLayout, PrefsReadLayoutOld, paragraphSpacing, "paragraphSpacing", gen, PrefForm::Range<18, 0, 100>)          \
    X(readLayout, PrefsReadLayoutOld, column, "column", gen, PrefForm::Range<0, 0, 5>)                                 \
    X(readLayout, PrefsReadLayoutOld, columnSpacing, "columnSpacing", gen, PrefForm::Range<30, 0, 100>)                \
    X(readLayout, PrefsReadLayoutOld, marginLeft, "marginLeft", gen, PrefForm::Range<16, 0, 200>)                      \
    X(readLayout, PrefsReadLayoutOld, marginTop, "marginTop", gen, PrefForm::Range<16, 0, 200>)                        \
    X(readLayout, PrefsReadLayoutOld, marginRight, "marginRight", gen, PrefForm::Range<16, 0, 200>)                    \
    X(readLayout, PrefsReadLayoutOld, marginBottom, "marginBottom", gen, PrefForm::Range<16, 0, 200>)                  \
    X(readLayout, PrefsReadLayoutOld, statusTop, "statusTop", gen, PrefForm::Range<0, 0, 200>)                         \
    X(readLayout, PrefsReadLayoutOld, statusBottom, "statusBottom", gen, PrefForm::Range<0, 0, 200>)

// The four slots draw on the same ReadStatus values and start with different ones: chapter, book,
// progress and system. The rows are independent of each other, so nothing here keeps two slots
// from being set to the same value, and code that fills the slots must not expect them to differ.
#define READER_PREFS_READ_STATUS(X)                                                                                    \
    X(readStatus, PrefsReadStatus, statusHeadLeft, "statusHeadLeft", gen,                                              \
        PrefForm::ByName<ReadStatus, PrefsEnums::readStatuses, ReadStatus::chapter>)                                   \
    X(readStatus, PrefsReadStatus, statusHeadRight, "statusHeadRight", gen,                                            \
        PrefForm::ByName<ReadStatus, PrefsEnums::readStatuses, ReadStatus::book>)                                      \
    X(readStatus, PrefsReadStatus, statusFootLeft, "statusFootLeft", gen,                                              \
        PrefForm::ByName<ReadStatus, PrefsEnums::readStatuses, ReadStatus::progress>)                                  \
    X(readStatus, PrefsReadStatus, statusFootRight, "statusFootRight", gen,                                            \
        PrefForm::ByName<ReadStatus, PrefsEnums::readStatuses, ReadStatus::system>)                                    \
    X(readStatus, PrefsReadStatus, showBatteryValue, "showBatteryValue", gen, PrefForm::Switch<false>)

// In the four image rows the key is not the accessor name: lightBackgroundImage is stored as
// "lightContentBackdrop" and lightChapterImage as "lightFirstBackdrop", with the dark pair alike.
// Code that listens for a change must therefore use `Key::lightBackgroundImage` instead of
// spelling the property name. Changing a key text would cut the setting off from values already
// stored under it, whereas renaming the accessor leaves them reachable. The colour defaults have
// FF in the top byte, which is full opacity in Qt's ARGB order.
#define READER_PREFS_READ_THEME(X)                                                                                     \
    X(readTheme, PrefsReadTheme, lightForegroundColor, "lightForegroundColor", gen, PrefForm::Color<0xFF2C2C2C, true>) \
    X(readTheme, PrefsReadTheme, lightBackgroundColor, "lightBackgroundColor", gen, PrefForm::Color<0xFFC2C2C2, true>) \
    X(readTheme, PrefsReadTheme, darkForegroundColor, "darkForegroundColor", gen, PrefForm::Color<0xFFC2C2C2, true>)   \
    X(readTheme, PrefsReadTheme, darkBackgroundColor, "darkBackgroundColor", gen, PrefForm::Color<0xFF565454, true>)   \
    X(readTheme, PrefsReadTheme, lightBackgroundImage, "lightContentBackdrop", gen, PrefForm::Text<"">)                \
    X(readTheme, PrefsReadTheme, darkBackgroundImage, "darkContentBackdrop", gen, PrefForm::Text<"">)                  \
    X(readTheme, PrefsReadTheme, lightChapterImage, "lightFirstBackdrop", gen, PrefForm::Text<"">)                     \
    X(readTheme, PrefsReadTheme, darkChapterImage, "darkFirstBackdrop", gen, PrefForm::Text<"">)

// speechVoice and speechAccessibleVoice share the one accessor `speechVoice` (the key follows
// the platform's accessible navigation); areaShown's setter takes no value.
#define READER_PREFS_READ_CONTROL(X)                                                                                   \
    X(readControl, PrefsReadControl, reader3rd, "reader3rd", gen, PrefForm::Switch<false>)                             \
    X(readControl, PrefsReadControl, cover, "cover", gen, PrefForm::Switch<true>)                                      \
    X(readControl, PrefsReadControl, slidePage, "slidePage", gen, PrefForm::Switch<true>)                              \
    X(readControl, PrefsReadControl, edgePanBack, "edgePanBack", gen, PrefForm::Switch<false>)                         \
    X(readControl, PrefsReadControl, volumeTurn, "volumeTurn", gen, PrefForm::Switch<false>)                           \
    X(readControl, PrefsReadControl, overlap, "overlap", gen, PrefForm::Switch<false>)                                 \
    X(readControl, PrefsReadControl, tryWeb, "tryWeb", gen, PrefForm::Switch<true>)                                    \
    X(readControl, PrefsReadControl, lockTime, "lockTime", gen, PrefForm::Whole<0>)                                    \
    X(readControl, PrefsReadControl, openCC, "openCC", gen, PrefForm::Text<"none">)                                    \
    X(readControl, PrefsReadControl, chapterMaxLen, "chapterMaxLen", gen, PrefForm::SetRange<10000, 5000, 50000>)      \
    X(readControl, PrefsReadControl, areaShown, "areaShown", getter, PrefForm::Mark)                                   \
    X(readControl, PrefsReadControl, speechEngine, "speechEngine", gen,                                                \
        PrefForm::ByName<SpeechEngine, PrefsEnums::speechEngines, SpeechEngine::audio>)                                \
    X(readControl, PrefsReadControl, speechVoice, "speechVoice", manual, PrefForm::Text<"">)                           \
    X(readControl, PrefsReadControl, speechAccessibleVoice, "speechAccessibleVoice", manual, PrefForm::Text<"">)       \
    X(readControl, PrefsReadControl, speechFloat, "speechFloat", gen,                                                  \
        PrefForm::ByName<SpeechFloat, PrefsEnums::speechFloats, SpeechFloat::square>)                                  \
    X(readControl, PrefsReadControl, speechPitch, "speechPitch", gen, PrefForm::Real<1.0>)                             \
    X(readControl, PrefsReadControl, speechSpeed, "speechSpeed", gen, PrefForm::Real<1.0>)                             \
    X(readControl, PrefsReadControl, speechExpansion, "speechExpansion", gen, PrefForm::Switch<true>)                  \
    X(readControl, PrefsReadControl, speechSyncFlip, "speechSyncFlip", gen, PrefForm::Switch<false>)                   \
    X(readControl, PrefsReadControl, useSpeaker, "useSpeaker", gen, PrefForm::Switch<false>)

// Writes one row for a tap zone, so that the key cannot differ from the accessor name: `#name`
// turns the name into the key text. The action parameter replaces the last part of
// `TapAreaAction::action`, so `READER_PREF_TAP_ZONE(X, actionCenter, menu)` becomes a row with the
// key "actionCenter" and the default `TapAreaAction::menu`. The form is ByIndex, not the ByName of
// the enum rows in the tables before; swapping the two would change how values already stored are
// read.
#define READER_PREF_TAP_ZONE(X, name, action)                                                                          \
    X(readAction, PrefsReadActioin, name, #name, gen,                                                                  \
        PrefForm::ByIndex<TapAreaAction, PrefsEnums::tapAreaActions, TapAreaAction::action>)

// The nine zones form a grid of three by three. By default four go back, four go forward, and the
// centre alone has the menu action, so giving actionCenter another default would leave no zone
// with the menu until the user assigns one.
#define READER_PREFS_READ_ACTION(X)                                                                                    \
    READER_PREF_TAP_ZONE(X, actionTopLeft, prevPage)                                                                   \
    READER_PREF_TAP_ZONE(X, actionTopCenter, prevPage)                                                                 \
    READER_PREF_TAP_ZONE(X, actionTopRight, nextPage)                                                                  \
    READER_PREF_TAP_ZONE(X, actionCenterLeft, prevPage)                                                                \
    READER_PREF_TAP_ZONE(X, actionCenter, menu)                                                                        \
    READER_PREF_TAP_ZONE(X, actionCenterRight, nextPage)                                                               \
    READER_PREF_TAP_ZONE(X, actionBottomLeft, prevPage)                                                                \
    READER_PREF_TAP_ZONE(X, actionBottomCenter, nextPage)                                                              \
    READER_PREF_TAP_ZONE(X, actionBottomRight, nextPage)

// addToGroup, collation and lastBackup use optional forms without a default argument, so their
// callers have to handle the case of no value; lastSync, in contrast, falls back to `Moment<0>`.
// shelfGroup defaults to -1 and its Whole form is given no bounds, so a caller must not use it as
// an index unchecked. shelfGridCount starts at its own lower bound, 3 within 3 to 8. The last five
// rows take their default from PrefDefaults, so the text is edited there and not in the row.
#define READER_PREFS_OTHER(X)                                                                                          \
    X(other, PrefsOther, drawer, "drawer", gen, PrefForm::Switch<false>)                                               \
    X(other, PrefsOther, hideDiscovery, "hideDiscovery", gen, PrefForm::Switch<false>)                                 \
    X(other, PrefsOther, bootReadLast, "bootReadLast", gen, PrefForm::Switch<false>)                                   \
    X(other, PrefsOther, lastRead, "lastRead", gen, PrefForm::Text<"">)                                                \
    X(other, PrefsOther, bootListenLast, "bootListenLast", gen, PrefForm::Switch<false>)                               \
    X(other, PrefsOther, lastListen, "lastListen", gen, PrefForm::Text<"">)                                            \
    X(other, PrefsOther, shelfGroup, "shelfGroup", gen, PrefForm::Whole<-1>)                                           \
    X(other, PrefsOther, defaultLastGroup, "defaultLastGroup", gen, PrefForm::Switch<false>)                           \
    X(other, PrefsOther, addToGroup, "addToGroup", gen, PrefForm::OptionalSwitch)                                      \
    X(other, PrefsOther, collation, "collation", gen, PrefForm::OptionalByIndex<Collation, PrefsEnums::collations>)    \
    X(other, PrefsOther, shelfGrid, "shelfGrid", gen, PrefForm::Switch<false>)                                         \
    X(other, PrefsOther, shelfGridCount, "shelfGridCount", gen, PrefForm::SetRange<3, 3, 8>)                           \
    X(other, PrefsOther, bookHideSource, "bookHideSource", gen, PrefForm::Switch<false>)                               \
    X(other, PrefsOther, onlySearchShelf, "onlySearchShelf", gen, PrefForm::Switch<false>)                             \
    X(other, PrefsOther, discovery, "discovery", gen, PrefForm::Text<"">)                                              \
    X(other, PrefsOther, discoveryChild, "discoveryChild", gen, PrefForm::Text<"">)                                    \
    X(other, PrefsOther, defaultEngine, "defaultEngine", gen, PrefForm::Text<"">)                                      \
    X(other, PrefsOther, defaultCover, "defaultCover", gen, PrefForm::Text<"">)                                        \
    X(other, PrefsOther, selectedSources, "selectedSources", gen, PrefForm::EncodedNames)                              \
    X(other, PrefsOther, selectedSourceGroups, "selectedSourceGroups", gen, PrefForm::EncodedNames)                    \
    X(other, PrefsOther, interception, "interception", gen, PrefForm::Switch<false>)                                   \
    X(other, PrefsOther, lastBackup, "lastBackup", gen, PrefForm::OptionalMoment)                                      \
    X(other, PrefsOther, lastSync, "lastSync", gen, PrefForm::Moment<0>)                                               \
    X(other, PrefsOther, mayCrashOnnx, "mayCrashOnnx", gen, PrefForm::BarNames)                                        \
    X(other, PrefsOther, speechCloudUrl, "speechCloudUrl", gen, PrefForm::Text<PrefDefaults::speechCloudUrl>)          \
    X(other, PrefsOther, speechCloudToken, "speechCloudToken", gen, PrefForm::Text<PrefDefaults::speechCloudToken>)    \
    X(other, PrefsOther, speechCloudOrigin, "speechCloudOrigin", gen, PrefForm::Text<PrefDefaults::speechCloudOrigin>) \
    X(other, PrefsOther, speechCloudAgent, "speechCloudAgent", gen, PrefForm::Text<PrefDefaults::speechCloudAgent>)    \
    X(other, PrefsOther, onnxDownloadUrl, "onnxDownloadUrl", gen, PrefForm::Text<PrefDefaults::onnxDownloadUrl>)

// Every key of the app.
#define READER_PREF_KEYS(X)                                                                                            \
    READER_PREFS_SYSTEM(X)                                                                                             \
    READER_PREFS_NETWORK(X)                                                                                            \
    READER_PREFS_READ_LAYOUT(X)                                                                                        \
    READER_PREFS_READ_LAYOUT_OLD(X)                                                                                    \
    READER_PREFS_READ_STATUS(X)                                                                                        \
    READER_PREFS_READ_THEME(X)                                                                                         \
    READER_PREFS_READ_CONTROL(X)                                                                                       \
    READER_PREFS_READ_ACTION(X)                                                                                        \
    READER_PREFS_OTHER(X)

// The groups of the table, in the order screens see them.
#define READER_PREF_GROUPS(G)                                                                                          \
    G(system) G(network) G(readLayout) G(readStatus) G(readTheme) G(readControl) G(readAction) G(other)

// Inside an operation set: the declarations its rows generate, and `Key::name`, the stored key
// of each row (for listeners).
#define READER_PREF_DECLARE(group, Class, name, key, access, ...) READER_PREF_DECLARE_##access(name, __VA_ARGS__)
// Declares a getter and a setter as overloads of one name. The form arrives as variadic arguments
// because the preprocessor does not treat angle brackets as grouping: `PrefForm::Range<8, 1, 20>`
// reaches the macro as three arguments, and `__VA_ARGS__` puts them back together with their
// commas. ValueOf derives the value type from the form, so changing the form in a row can change
// both signatures and break callers at compile time. The definitions must arrive at the same
// types, or they will not match these declarations.
#define READER_PREF_DECLARE_gen(name, ...)                                                                             \
    static PrefForm::ValueOf<__VA_ARGS__> name();                                                                      \
    static void name(PrefForm::Param<PrefForm::ValueOf<__VA_ARGS__>> value);
// Leaves the setter to be declared by hand in the class. For areaShown, whose setter takes no
// value, that setter needs a different name, since C++ cannot overload two functions that differ
// only in their return type.
#define READER_PREF_DECLARE_getter(name, ...) static PrefForm::ValueOf<__VA_ARGS__> name();
// Empty on purpose, yet it has to exist: READER_PREF_DECLARE pastes the row's access word onto its
// own name, and without a macro for `manual` the pasted call would stay in the class as invalid
// code. A new access word needs a macro of its own here for the same reason. A manual row still
// gets its entry in Key.
#define READER_PREF_DECLARE_manual(name, ...)
// Takes the first four parts of a row and lets the variadic parameter swallow the access word and
// the form. The constants live in the nested Key because the class already has functions of the
// same names, and a data member beside them would clash. A row with manual access is covered too,
// so `Key::speechAccessibleVoice` exists although no accessor has that name. The type is a plain C
// string: compare it through QString or by content, as `==` between two `const char *` compares
// addresses.
#define READER_PREF_KEY_NAME(group, Class, name, key, ...) static constexpr const char *name = key;
// Use it in the class body with the bare name of that class's table, as in
// `READER_PREF_ACCESSORS(READER_PREFS_NETWORK)`. Neither expansion looks at the row's Class
// column, so the table of another class would be accepted here and declare the wrong accessors.
// The macro sets no access specifier, so it has to stand in a public section for callers to reach
// the accessors and Key. It closes the struct with its own semicolon.
#define READER_PREF_ACCESSORS(TABLE)                                                                                   \
    TABLE(READER_PREF_DECLARE)                                                                                         \
    struct Key {                                                                                                       \
        TABLE(READER_PREF_KEY_NAME)                                                                                    \
    };
