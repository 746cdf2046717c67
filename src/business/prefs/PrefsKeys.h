#pragma once

#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"

// The one table of the preferences that screens bind to: group, accessor class, property
// (also the name of the typed accessor), value type and stored key. Reads and writes go
// through the typed accessors, so their defaults and bounds hold for every reader.
#define READER_PREF_KEYS(X)                                                                                            \
    X(readLayout, PrefsReadLayout, theme, QString, "theme")                                                            \
    X(readLayout, PrefsReadLayout, flip, FlipMode, "flip")                                                             \
    X(readLayout, PrefsReadLayout, flipVertical, bool, "flipVertical")                                                 \
    X(readLayout, PrefsReadLayout, flipReverse, bool, "flipReverse")                                                   \
    X(readLayout, PrefsReadLayout, flipAutoMode, FlipMode, "flipAutoMode")                                             \
    X(readLayout, PrefsReadLayout, flipAutoSpeed, int, "flipAutoSpeed")                                                \
    X(readLayout, PrefsReadLayout, cleanMode, bool, "cleanMode")                                                       \
    X(readLayout, PrefsReadLayout, cleanUseFullscreen, bool, "cleanUseFullscreen")                                     \
    X(readLayout, PrefsReadLayout, disableMenu, bool, "disableMenu")                                                   \
    X(readLayout, PrefsReadLayout, systemStatusBar, bool, "systemStatusBar")                                           \
    X(readLayout, PrefsReadLayout, leftHandMode, bool, "leftHandMode")                                                 \
    X(readLayout, PrefsReadLayout, splitChTitle, bool, "splitChTitle")                                                 \
    X(readLayout, PrefsReadLayout, highlightTalk, bool, "highlightTalk")                                               \
    X(readLayout, PrefsReadLayout, narrationButton, bool, "narrationButton")                                           \
    X(readLayout, PrefsReadLayoutOld, fontName, QString, "fontName")                                                   \
    X(readLayout, PrefsReadLayoutOld, fontSize, int, "fontSize")                                                       \
    X(readLayout, PrefsReadLayoutOld, fontWeight, int, "fontWeight")                                                   \
    X(readLayout, PrefsReadLayoutOld, letterSpacing, int, "letterSpacing")                                             \
    X(readLayout, PrefsReadLayoutOld, lineSpacing, int, "lineSpacing")                                                 \
    X(readLayout, PrefsReadLayoutOld, textIndent, int, "textIndent")                                                   \
    X(readLayout, PrefsReadLayoutOld, titleSpacing, int, "titleSpacing")                                               \
    X(readLayout, PrefsReadLayoutOld, paragraphSpacing, int, "paragraphSpacing")                                       \
    X(readLayout, PrefsReadLayoutOld, column, int, "column")                                                           \
    X(readLayout, PrefsReadLayoutOld, columnSpacing, int, "columnSpacing")                                             \
    X(readLayout, PrefsReadLayoutOld, marginLeft, int, "marginLeft")                                                   \
    X(readLayout, PrefsReadLayoutOld, marginTop, int, "marginTop")                                                     \
    X(readLayout, PrefsReadLayoutOld, marginRight, int, "marginRight")                                                 \
    X(readLayout, PrefsReadLayoutOld, marginBottom, int, "marginBottom")                                               \
    X(readLayout, PrefsReadLayoutOld, statusTop, int, "statusTop")                                                     \
    X(readLayout, PrefsReadLayoutOld, statusBottom, int, "statusBottom")                                               \
    X(readStatus, PrefsReadStatus, statusHeadLeft, ReadStatus, "statusHeadLeft")                                       \
    X(readStatus, PrefsReadStatus, statusHeadRight, ReadStatus, "statusHeadRight")                                     \
    X(readStatus, PrefsReadStatus, statusFootLeft, ReadStatus, "statusFootLeft")                                       \
    X(readStatus, PrefsReadStatus, statusFootRight, ReadStatus, "statusFootRight")                                     \
    X(readStatus, PrefsReadStatus, showBatteryValue, bool, "showBatteryValue")                                         \
    X(readTheme, PrefsReadTheme, lightForegroundColor, QColor, "lightForegroundColor")                                 \
    X(readTheme, PrefsReadTheme, lightBackgroundColor, QColor, "lightBackgroundColor")                                 \
    X(readTheme, PrefsReadTheme, darkForegroundColor, QColor, "darkForegroundColor")                                   \
    X(readTheme, PrefsReadTheme, darkBackgroundColor, QColor, "darkBackgroundColor")                                   \
    X(readTheme, PrefsReadTheme, lightBackgroundImage, QString, "lightContentBackdrop")                                \
    X(readTheme, PrefsReadTheme, darkBackgroundImage, QString, "darkContentBackdrop")                                  \
    X(readTheme, PrefsReadTheme, lightChapterImage, QString, "lightFirstBackdrop")                                     \
    X(readTheme, PrefsReadTheme, darkChapterImage, QString, "darkFirstBackdrop")                                       \
    X(system, PrefsSystem, themeMode, ThemeMode, "themeMode")                                                          \
    X(system, PrefsSystem, lightSeedColor, QColor, "lightSeedColor")                                                   \
    X(system, PrefsSystem, darkSeedColor, QColor, "darkSeedColor")                                                     \
    X(system, PrefsSystem, globalFontName, QString, "globalFontName")                                                  \
    X(system, PrefsSystem, followReaderTheme, bool, "followReaderTheme")                                               \
    X(system, PrefsSystem, brightness, double, "brightness")                                                           \
    X(system, PrefsSystem, useSystemBrightness, bool, "useSystemBrightness")                                           \
    X(system, PrefsSystem, eyeProtectionMode, bool, "eyeProtectionMode")                                               \
    X(system, PrefsSystem, autoSync, bool, "autoSync")

// The groups of the table, in the order screens see them.
#define READER_PREF_GROUPS(G) G(readLayout) G(readStatus) G(readTheme) G(system)
