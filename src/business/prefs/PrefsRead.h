/*
 * Declares the reader's settings in five classes of static accessors, split by topic: layout, the
 * basic look, status bars, colours, and control with read-aloud, followed by the tap zones in a
 * class of their own. An overload without an argument reads the preference store and one with an
 * argument writes to it, so there is no object to create or save. Values can depend on each other
 * across methods: presets overwrite single layout settings, and the colour pairs and the tuple are
 * views of the four single colours. The accessibility hook is the only state declared here, and it
 * decides which voice setting is used.
 */
#pragma once

#include "context/ContextSetting.h"

#include "business/prefs/PrefsTypes.h"

#include <QColor>

#include <functional>

// Reader layout: page turns, auto-reading, clean mode, bars, text options.
class PrefsReadLayout
{
public:
    // Empty until a theme has been chosen.
    static QString theme();
    static void theme(const QString &value);
    // Independent of flipAutoMode(): they use separate keys with different defaults, simulation
    // here and scroll there, so changing one leaves the other alone.
    static FlipMode flip();
    static void flip(FlipMode value);
    static bool flipVertical();
    static void flipVertical(bool value);
    static bool flipReverse();
    static void flipReverse(bool value);
    static FlipMode flipAutoMode();
    static void flipAutoMode(FlipMode value);
    // Returned as stored; the setter keeps it within 0 to 9.
    static int flipAutoSpeed();
    static void flipAutoSpeed(int value);
    // The translation key of the auto-reading speed, the stored step bounded to the ten names first.
    static QString flipAutoSpeedKey();
    static bool cleanMode();
    static void cleanMode(bool value);
    static bool cleanUseFullscreen();
    static void cleanUseFullscreen(bool value);
    static bool disableMenu();
    static void disableMenu(bool value);
    static bool systemStatusBar();
    static void systemStatusBar(bool value);
    static bool lingdongIsland();
    static void lingdongIsland(bool value);
    static bool leftHandMode();
    static void leftHandMode(bool value);
    // This switch and narrationButton() are on by default, while the other switches of this class
    // start off.
    static bool splitChTitle();
    static void splitChTitle(bool value);
    static bool highlightTalk();
    static void highlightTalk(bool value);
    static bool narrationButton();
    static void narrationButton(bool value);

    // The ten auto-reading speed names, slowest first.
    static const QStringList &autoSpeedNames();
};

// Font, sizes, spacings, columns, margins and status heights of the basic look.
class PrefsReadLayoutOld
{
public:
    // The default is the text "system" and not an empty string, so isEmpty() does not detect an
    // untouched setting.
    static QString fontName();
    static void fontName(const QString &value);
    // Sizes, spacings and margins in this class are bounded on reading as well as on writing. Font
    // size runs from 6 to 50, so 60 is stored as 50, and a 60 already in the store reads as 50.
    static int fontSize();
    static void fontSize(int value);
    // A small step from 0 to 8 with default 3, not a weight on the usual 100 to 900 scale: passing
    // 700 stores 8.
    static int fontWeight();
    static void fontWeight(int value);
    static int letterSpacing();
    static void letterSpacing(int value);
    static int lineSpacing();
    static void lineSpacing(int value);
    static int textIndent();
    static void textIndent(int value);
    static int titleSpacing();
    static void titleSpacing(int value);
    static int paragraphSpacing();
    static void paragraphSpacing(int value);
    // Ranges from 0 to 5, and 0 is the default, so code must not divide by it unchecked.
    static int column();
    static void column(int value);
    static int columnSpacing();
    static void columnSpacing(int value);
    static int marginLeft();
    static void marginLeft(int value);
    static int marginTop();
    static void marginTop(int value);
    static int marginRight();
    static void marginRight(int value);
    static int marginBottom();
    static void marginBottom(int value);
    // The status heights are outside the presets, so they keep their values when a preset is
    // applied.
    static int statusTop();
    static void statusTop(int value);
    static int statusBottom();
    static void statusBottom(int value);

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
    // The slots start as chapter, book, progress and system, in the order declared. They are
    // independent, and no setter checks whether another slot already shows the same item.
    static ReadStatus statusHeadLeft();
    static void statusHeadLeft(ReadStatus value);
    static ReadStatus statusHeadRight();
    static void statusHeadRight(ReadStatus value);
    static ReadStatus statusFootLeft();
    static void statusFootLeft(ReadStatus value);
    static ReadStatus statusFootRight();
    static void statusFootRight(ReadStatus value);
    static bool showBatteryValue();
    static void showBatteryValue(bool value);
};

// Reading colours and background images of the basic look.
class PrefsReadTheme
{
public:
    // Colour getters give opaque colours.
    static QColor lightForegroundColor();
    static void lightForegroundColor(const QColor &value);
    static QColor lightBackgroundColor();
    static void lightBackgroundColor(const QColor &value);
    static QColor darkForegroundColor();
    static void darkForegroundColor(const QColor &value);
    static QColor darkBackgroundColor();
    static void darkBackgroundColor(const QColor &value);
    // The four image settings are empty by default. Their storage keys differ from the method
    // names, so look them up in the implementation before reading the store directly.
    static QString lightBackgroundImage();
    static void lightBackgroundImage(const QString &value);
    static QString darkBackgroundImage();
    static void darkBackgroundImage(const QString &value);
    static QString lightChapterImage();
    static void lightChapterImage(const QString &value);
    static QString darkChapterImage();
    static void darkChapterImage(const QString &value);

    // A pair has no key of its own. It is put together from the two single colours, so setting
    // either of those changes what the pair returns.
    static ColorPair lightColorPair();
    static void lightColorPair(const ColorPair &value);
    static ColorPair darkColorPair();
    static void darkColorPair(const ColorPair &value);
    // Covers the light and the dark pair together, which means four colour keys on reading and on
    // writing.
    static ColorPairTuple readColorTuple();
    static void readColorTuple(const ColorPairTuple &value);
};

// Reader behaviour and read-aloud settings.
class PrefsReadControl
{
public:
    static bool reader3rd();
    static void reader3rd(bool value);
    static bool cover();
    static void cover(bool value);
    static bool slidePage();
    static void slidePage(bool value);
    static bool edgePanBack();
    static void edgePanBack(bool value);
    static bool volumeTurn();
    static void volumeTurn(bool value);
    static bool overlap();
    static void overlap(bool value);
    static bool tryWeb();
    static void tryWeb(bool value);
    // Defaults to 0 and has no range on writing. Reading only makes sure that the number fits an
    // int.
    static int lockTime();
    static void lockTime(int value);
    // Defaults to the text "none", so compare with that word and do not test for an empty string.
    static QString openCC();
    static void openCC(const QString &value);
    // Returned as stored; the setter keeps it within 5000 to 50000.
    static int chapterMaxLen();
    static void chapterMaxLen(int value);
    static bool areaShown();
    static void setAreaShown(); // takes no value: always stores true
    static SpeechEngine speechEngine();
    static void speechEngine(SpeechEngine value);
    // "speechAccessibleVoice" while accessible navigation is on, else "speechVoice".
    static QString speechVoice();
    static void speechVoice(const QString &value);
    static SpeechFloat speechFloat();
    static void speechFloat(SpeechFloat value);
    static double speechPitch();
    static void speechPitch(double value);
    static double speechSpeed();
    static void speechSpeed(double value);
    static bool speechExpansion();
    static void speechExpansion(bool value);
    static bool speechSyncFlip();
    static void speechSyncFlip(bool value);
    static bool useSpeaker();
    static void useSpeaker(bool value);

    // Whether the platform's accessible navigation is on (replaceable in tests).
    static inline ContextSetting<std::function<bool()>> accessibleNavigation { nullptr };
};

// The actions of the nine tap zones, stored by index.
class PrefsReadActioin
{
public:
    // The method name is the storage key and the number of the action is the stored value, so
    // renaming a method or renumbering TapAreaAction changes how saved zones are read.
    static TapAreaAction actionTopLeft();
    static void actionTopLeft(TapAreaAction value);
    static TapAreaAction actionTopCenter();
    static void actionTopCenter(TapAreaAction value);
    static TapAreaAction actionTopRight();
    static void actionTopRight(TapAreaAction value);
    static TapAreaAction actionCenterLeft();
    static void actionCenterLeft(TapAreaAction value);
    static TapAreaAction actionCenter();
    static void actionCenter(TapAreaAction value);
    static TapAreaAction actionCenterRight();
    static void actionCenterRight(TapAreaAction value);
    static TapAreaAction actionBottomLeft();
    static void actionBottomLeft(TapAreaAction value);
    static TapAreaAction actionBottomCenter();
    static void actionBottomCenter(TapAreaAction value);
    static TapAreaAction actionBottomRight();
    static void actionBottomRight(TapAreaAction value);
};
