#pragma once

#include "context/ContextSetting.h"

#include "business/prefs/PrefsTable.h"
#include "business/prefs/PrefsTypes.h"

#include <QColor>

#include <functional>

// Reader layout: page turns, auto-reading, clean mode, bars, text options.
class PrefsReadLayout
{
public:
    READER_PREF_ACCESSORS(READER_PREFS_READ_LAYOUT)

    // The translation key of the auto-reading speed, the stored step bounded to the ten names first.
    static QString flipAutoSpeedKey();
    // The ten auto-reading speed names, slowest first.
    static const QStringList &autoSpeedNames();
};

// Font, sizes, spacings, columns, margins and status heights of the basic look.
class PrefsReadLayoutOld
{
public:
    READER_PREF_ACCESSORS(READER_PREFS_READ_LAYOUT_OLD)

    // Presets: each writes ten keys in one run.
    static void layoutUltra();
    static void layoutPlus();
    static void layoutRegular();
    static void layoutCompact();
};

// What the four status-bar slots show.
class PrefsReadStatus
{
public:
    READER_PREF_ACCESSORS(READER_PREFS_READ_STATUS)
};

// Reading colours and background images of the basic look.
class PrefsReadTheme
{
public:
    READER_PREF_ACCESSORS(READER_PREFS_READ_THEME)

    static ColorPair lightColorPair();
    static void lightColorPair(const ColorPair &value);
    static ColorPair darkColorPair();
    static void darkColorPair(const ColorPair &value);
    static ColorPairTuple readColorTuple();
    static void readColorTuple(const ColorPairTuple &value);
};

// Reader behaviour and read-aloud settings.
class PrefsReadControl
{
public:
    READER_PREF_ACCESSORS(READER_PREFS_READ_CONTROL)

    // Always stores true.
    static void setAreaShown();
    // "speechAccessibleVoice" while accessible navigation is on, else "speechVoice".
    static QString speechVoice();
    static void speechVoice(const QString &value);

    // Whether the platform's accessible navigation is on (replaceable in tests).
    static inline ContextSetting<std::function<bool()>> accessibleNavigation { nullptr };
};

// The actions of the nine tap zones, stored by index.
class PrefsReadActioin
{
public:
    READER_PREF_ACCESSORS(READER_PREFS_READ_ACTION)
};
