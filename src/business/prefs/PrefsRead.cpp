/*
 * Implements the reader settings as thin accessors over the shared preference store, most of them
 * generated by macros that pair one getter with one setter on the same key. The getters supply the
 * default, and depending on the setting a bound is applied on reading, on writing, on both or not
 * at all. Nothing is cached here except the constant list of speed names, so each getter call goes
 * back to the store. Presets, colour pairs and the colour tuple have no keys of their own: they
 * are built from the single accessors. The voice setting is the one whose key is chosen at run
 * time.
 */
#include "business/prefs/PrefsRead.h"

#include "business/prefs/PrefsAccess.h"

#include <QAccessible>
#include <QGuiApplication>

using namespace PrefsAccess;

// The method name is turned into the storage key by #name, so renaming a method also renames its
// key, and values saved under the old name are no longer found. The macro expands to two complete
// function definitions, which is why its uses carry no semicolon.
#define PREF_BOOL(Cls, name, def)                                                                                      \
    bool Cls::name()                                                                                                   \
    {                                                                                                                  \
        return getBool(#name, def);                                                                                    \
    }                                                                                                                  \
    void Cls::name(bool value)                                                                                         \
    {                                                                                                                  \
        setBool(#name, value);                                                                                         \
    }

// Takes the key apart from the method name because the two can differ: lightBackgroundImage, for
// one, is kept under "lightContentBackdrop". Changing the key text at a use cuts the setting off
// from values already saved.
#define PREF_TEXT(Cls, name, key, def)                                                                                 \
    QString Cls::name()                                                                                                \
    {                                                                                                                  \
        return getString(key, def);                                                                                    \
    }                                                                                                                  \
    void Cls::name(const QString &value)                                                                               \
    {                                                                                                                  \
        setString(key, value);                                                                                         \
    }

// Clamped when read and when written.
#define PREF_INT_RANGE(Cls, name, def, lo, hi)                                                                         \
    int Cls::name()                                                                                                    \
    {                                                                                                                  \
        return int(getIntClamped(#name, def, lo, hi));                                                                 \
    }                                                                                                                  \
    void Cls::name(int value)                                                                                          \
    {                                                                                                                  \
        setIntClamped(#name, value, lo, hi);                                                                           \
    }

// The members argument names a function in PrefsEnums, and the same table is passed for reading
// and for writing, so both directions agree on how a value is stored. The default is given as a
// bare enumerator and qualified with Type inside the macro.
#define PREF_ENUM(Cls, name, Type, members, def)                                                                       \
    Type Cls::name()                                                                                                   \
    {                                                                                                                  \
        return prefs().getEnumValue(#name, PrefsEnums::members(), Type::def);                                          \
    }                                                                                                                  \
    void Cls::name(Type value)                                                                                         \
    {                                                                                                                  \
        prefs().writeEnum(#name, value, PrefsEnums::members());                                                        \
    }

// --- layout

PREF_TEXT(PrefsReadLayout, theme, "theme", QString())
PREF_ENUM(PrefsReadLayout, flip, FlipMode, flipModes, simulation)
PREF_BOOL(PrefsReadLayout, flipVertical, false)
PREF_BOOL(PrefsReadLayout, flipReverse, false)
PREF_ENUM(PrefsReadLayout, flipAutoMode, FlipMode, flipModes, scroll)
PREF_BOOL(PrefsReadLayout, cleanMode, false)
PREF_BOOL(PrefsReadLayout, cleanUseFullscreen, false)
PREF_BOOL(PrefsReadLayout, disableMenu, false)
PREF_BOOL(PrefsReadLayout, systemStatusBar, false)
PREF_BOOL(PrefsReadLayout, lingdongIsland, false)
PREF_BOOL(PrefsReadLayout, leftHandMode, false)
PREF_BOOL(PrefsReadLayout, splitChTitle, true)
PREF_BOOL(PrefsReadLayout, highlightTalk, false)
PREF_BOOL(PrefsReadLayout, narrationButton, true)

int PrefsReadLayout::flipAutoSpeed()
{
    // Only the int range is enforced here, so that the cast below cannot change the number: a
    // stored 5000000000 comes back as 2147483647. A step such as 42 is returned as 42, and
    // flipAutoSpeedKey() does the bounding to real steps.
    const long long v = getInt("flipAutoSpeed", 4);
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void PrefsReadLayout::flipAutoSpeed(int value)
{
    // The limits match the positions in autoSpeedNames(), so a change in the number of names needs
    // a change here too. A value of 12 is stored as 9.
    setIntClamped("flipAutoSpeed", value, 0, 9);
}

// The position in this list is the stored speed step, so the order must not change: inserting a
// name in the middle would give saved steps another meaning. The default step 4 is "normal".
const QStringList &PrefsReadLayout::autoSpeedNames()
{
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid for callers that hold on to it.
    static const QStringList names { QStringLiteral("slowest"), QStringLiteral("superSlow"), QStringLiteral("slower"),
        QStringLiteral("slow"), QStringLiteral("normal"), QStringLiteral("fast"), QStringLiteral("faster"),
        QStringLiteral("superFast"), QStringLiteral("extremelyFast"), QStringLiteral("fastest") };
    return names;
}

QString PrefsReadLayout::flipAutoSpeedKey()
{
    // A hand-edited step outside 0 to 9 must not index past the names.
    const int index = std::clamp(flipAutoSpeed(), 0, int(autoSpeedNames().size()) - 1);
    // The default step 4 gives "typing_speed_normal", a stored 42 is bounded to 9 and gives
    // "typing_speed_fastest", and a stored -3 gives "typing_speed_slowest". The names are
    // therefore part of the translation keys and cannot be reworded freely.
    return QStringLiteral("typing_speed_") + autoSpeedNames().at(index);
}

// --- layout of the basic look

PREF_TEXT(PrefsReadLayoutOld, fontName, "fontName", QStringLiteral("system"))
PREF_INT_RANGE(PrefsReadLayoutOld, fontSize, 18, 6, 50)
PREF_INT_RANGE(PrefsReadLayoutOld, fontWeight, 3, 0, 8)
PREF_INT_RANGE(PrefsReadLayoutOld, letterSpacing, 0, 0, 10)
PREF_INT_RANGE(PrefsReadLayoutOld, lineSpacing, 12, 0, 100)
PREF_INT_RANGE(PrefsReadLayoutOld, textIndent, 2, 0, 10)
PREF_INT_RANGE(PrefsReadLayoutOld, titleSpacing, 30, 0, 100)
PREF_INT_RANGE(PrefsReadLayoutOld, paragraphSpacing, 18, 0, 100)
PREF_INT_RANGE(PrefsReadLayoutOld, column, 0, 0, 5)
PREF_INT_RANGE(PrefsReadLayoutOld, columnSpacing, 30, 0, 100)
PREF_INT_RANGE(PrefsReadLayoutOld, marginLeft, 16, 0, 200)
PREF_INT_RANGE(PrefsReadLayoutOld, marginTop, 16, 0, 200)
PREF_INT_RANGE(PrefsReadLayoutOld, marginRight, 16, 0, 200)
PREF_INT_RANGE(PrefsReadLayoutOld, marginBottom, 16, 0, 200)
PREF_INT_RANGE(PrefsReadLayoutOld, statusTop, 0, 0, 200)
PREF_INT_RANGE(PrefsReadLayoutOld, statusBottom, 0, 0, 200)

namespace {
// The presets fill this struct by position, so reordering the fields would silently move numbers
// to other settings, as all of them are int. The single margin serves all four sides.
struct LayoutPreset {
    int fontSize, letterSpacing, lineSpacing, titleSpacing, paragraphSpacing, columnSpacing, margin;
};

// Goes through the public setters, so preset numbers pass the same ranges as values chosen by
// hand. Font name, weight, indent, column count and status heights are not touched and survive a
// change of preset. The writes are separate, so a read between two of them sees a mix of the old
// and the new look.
void applyPreset(const LayoutPreset &p)
{
    PrefsReadLayoutOld::fontSize(p.fontSize);
    PrefsReadLayoutOld::letterSpacing(p.letterSpacing);
    PrefsReadLayoutOld::lineSpacing(p.lineSpacing);
    PrefsReadLayoutOld::titleSpacing(p.titleSpacing);
    PrefsReadLayoutOld::paragraphSpacing(p.paragraphSpacing);
    PrefsReadLayoutOld::columnSpacing(p.columnSpacing);
    // One number is written to four keys, so margins that were set differently for each side
    // become equal: the value 40 ends up on the left, top, right and bottom.
    PrefsReadLayoutOld::marginLeft(p.margin);
    PrefsReadLayoutOld::marginTop(p.margin);
    PrefsReadLayoutOld::marginRight(p.margin);
    PrefsReadLayoutOld::marginBottom(p.margin);
}
} // namespace

// The largest preset. In field order it sets font size 28, letter spacing 1, line spacing 28,
// title spacing 50, paragraph spacing 40, column spacing 50 and margins of 40.
void PrefsReadLayoutOld::layoutUltra()
{
    applyPreset({ 28, 1, 28, 50, 40, 50, 40 });
}
// Lies between the regular and the ultra preset: each number is at least the regular one and at
// most the ultra one, with letter spacing 1 shared with ultra.
void PrefsReadLayoutOld::layoutPlus()
{
    applyPreset({ 24, 1, 20, 40, 30, 40, 24 });
}
// These numbers equal the defaults given to the accessors above, so this preset brings its ten
// settings back to their initial look. Change a default there and this line has to follow, or the
// two drift apart.
void PrefsReadLayoutOld::layoutRegular()
{
    applyPreset({ 18, 0, 12, 30, 18, 30, 16 });
}
// Keeps the regular font size of 18 and gains room from spacing alone: line spacing falls from 12
// to 6, title spacing from 30 to 12 and margins from 16 to 12.
void PrefsReadLayoutOld::layoutCompact()
{
    applyPreset({ 18, 0, 6, 12, 12, 20, 12 });
}

// --- status bars

PREF_ENUM(PrefsReadStatus, statusHeadLeft, ReadStatus, readStatuses, chapter)
PREF_ENUM(PrefsReadStatus, statusHeadRight, ReadStatus, readStatuses, book)
PREF_ENUM(PrefsReadStatus, statusFootLeft, ReadStatus, readStatuses, progress)
PREF_ENUM(PrefsReadStatus, statusFootRight, ReadStatus, readStatuses, system)
PREF_BOOL(PrefsReadStatus, showBatteryValue, false)

// --- colours and images

namespace {
// Gives a reading colour that never lets the page behind it show through, whatever alpha the store
// holds.
QColor opaqueColor(const char *key, quint32 def)
{
    // The mask sets the top byte, which is alpha in ARGB order, and leaves red, green and blue
    // alone: 0x002C2C2C becomes 0xFF2C2C2C. Without it, a stored value with zero alpha would make
    // text invisible.
    return colorOfArgb(getArgb(key, def) | 0xFF000000u);
}
} // namespace

// Opacity is forced in the getter only, so a translucent colour passed to the setter reads back
// opaque. As with the other macros, the method name is the storage key.
#define PREF_READ_COLOR(name, def)                                                                                     \
    QColor PrefsReadTheme::name()                                                                                      \
    {                                                                                                                  \
        return opaqueColor(#name, def);                                                                                \
    }                                                                                                                  \
    void PrefsReadTheme::name(const QColor &value)                                                                     \
    {                                                                                                                  \
        prefs().writeColor(#name, argbOf(value));                                                                      \
    }

PREF_READ_COLOR(lightForegroundColor, 0xFF2C2C2C)
PREF_READ_COLOR(lightBackgroundColor, 0xFFC2C2C2)
PREF_READ_COLOR(darkForegroundColor, 0xFFC2C2C2)
PREF_READ_COLOR(darkBackgroundColor, 0xFF565454)
PREF_TEXT(PrefsReadTheme, lightBackgroundImage, "lightContentBackdrop", QString())
PREF_TEXT(PrefsReadTheme, darkBackgroundImage, "darkContentBackdrop", QString())
PREF_TEXT(PrefsReadTheme, lightChapterImage, "lightFirstBackdrop", QString())
PREF_TEXT(PrefsReadTheme, darkChapterImage, "darkFirstBackdrop", QString())

ColorPair PrefsReadTheme::lightColorPair()
{
    return { lightForegroundColor(), lightBackgroundColor() };
}

// Two separate writes, foreground first. Code that reacts to the first one can still read the
// previous background.
void PrefsReadTheme::lightColorPair(const ColorPair &value)
{
    lightForegroundColor(value.foreground);
    lightBackgroundColor(value.background);
}

ColorPair PrefsReadTheme::darkColorPair()
{
    return { darkForegroundColor(), darkBackgroundColor() };
}

void PrefsReadTheme::darkColorPair(const ColorPair &value)
{
    darkForegroundColor(value.foreground);
    darkBackgroundColor(value.background);
}

// Collects four separate colour keys on each call. The result is a snapshot that does not follow
// later changes.
ColorPairTuple PrefsReadTheme::readColorTuple()
{
    return { lightColorPair(), darkColorPair() };
}

// Splits into four colour writes, the light pair before the dark one. Background and chapter
// images are separate settings and stay as they are.
void PrefsReadTheme::readColorTuple(const ColorPairTuple &value)
{
    lightColorPair(value.light);
    darkColorPair(value.dark);
}

// --- control

PREF_BOOL(PrefsReadControl, reader3rd, false)
PREF_BOOL(PrefsReadControl, cover, true)
PREF_BOOL(PrefsReadControl, slidePage, true)
PREF_BOOL(PrefsReadControl, edgePanBack, false)
PREF_BOOL(PrefsReadControl, volumeTurn, false)
PREF_BOOL(PrefsReadControl, overlap, false)
PREF_BOOL(PrefsReadControl, tryWeb, true)
PREF_TEXT(PrefsReadControl, openCC, "openCC", QStringLiteral("none"))
PREF_ENUM(PrefsReadControl, speechEngine, SpeechEngine, speechEngines, audio)
PREF_ENUM(PrefsReadControl, speechFloat, SpeechFloat, speechFloats, square)
PREF_BOOL(PrefsReadControl, speechExpansion, true)
PREF_BOOL(PrefsReadControl, speechSyncFlip, false)
PREF_BOOL(PrefsReadControl, useSpeaker, false)

int PrefsReadControl::lockTime()
{
    // The stored number is wider than int, so it is brought into the int range before the cast,
    // which could otherwise turn a huge value into an unrelated one.
    return int(std::clamp<long long>(getInt("lockTime", 0), INT_MIN, INT_MAX));
}

void PrefsReadControl::lockTime(int value)
{
    // Passes the number on without a range, unlike chapterMaxLen(), so a caller that needs limits
    // must apply them before the call or after reading.
    setInt("lockTime", value);
}

int PrefsReadControl::chapterMaxLen()
{
    // The limits of the setter are not repeated here: a stored 300 is returned as 300 although the
    // setter would have raised it to 5000. Code that relies on a minimum length has to check for
    // itself.
    return int(std::clamp<long long>(getInt("chapterMaxLen", 10000), INT_MIN, INT_MAX));
}

void PrefsReadControl::chapterMaxLen(int value)
{
    // Asking for 100 stores 5000, and asking for 80000 stores 50000.
    setIntClamped("chapterMaxLen", value, 5000, 50000);
}

// A one-way flag: it reads false until setAreaShown() has stored true, and this class offers no
// call that clears it.
bool PrefsReadControl::areaShown()
{
    return getBool("areaShown", false);
}

void PrefsReadControl::setAreaShown()
{
    setBool("areaShown", true);
}

namespace {
// Chooses which of two voice settings applies at this moment. It is evaluated anew on each call,
// and the returned pointer refers to a string literal, so nobody has to free it.
const char *voiceKey()
{
    // Stays false when no hook is set and the application object is absent or is not a GUI one, so
    // such programs use "speechVoice".
    bool accessible = false;
    // A hook that is set has the last word: if it returns false, Qt's own accessibility state is
    // not consulted, which lets a test fix either answer.
    if (PrefsReadControl::accessibleNavigation)
        accessible = PrefsReadControl::accessibleNavigation();
    else if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        accessible = QAccessible::isActive();
    return accessible ? "speechAccessibleVoice" : "speechVoice";
}
} // namespace

// The result can change without any write, because switching accessible navigation on or off
// selects the other key.
QString PrefsReadControl::speechVoice()
{
    return getString(voiceKey());
}

void PrefsReadControl::speechVoice(const QString &value)
{
    // Only the voice of the current mode is replaced. If voice A is saved with accessible
    // navigation off and B with it on, turning navigation off again brings A back.
    setString(voiceKey(), value);
}

// Pitch and speed both default to 1.0 and are passed through without limits here, so code that
// hands them to a speech engine has to respect that engine's range.
double PrefsReadControl::speechPitch()
{
    return getReal("speechPitch", 1.0);
}
void PrefsReadControl::speechPitch(double value)
{
    setReal("speechPitch", value);
}
double PrefsReadControl::speechSpeed()
{
    return getReal("speechSpeed", 1.0);
}
void PrefsReadControl::speechSpeed(double value)
{
    setReal("speechSpeed", value);
}

// --- tap zones

namespace {
// Turns a stored index into an action, with three cases that fall back to the zone's default:
// nothing readable under the key, a negative index, and an index past the last action.
TapAreaAction readAction(const char *key, TapAreaAction def)
{
    const auto v = prefs().box_read<long long>(key);
    const auto &members = PrefsEnums::tapAreaActions();
    // An index outside the actions (hand-edited files) reads as the zone's default.
    if (!v || *v < 0 || *v >= static_cast<long long>(members.size()))
        return def;
    // The conversion to size_t relies on the negative check above, since -1 would otherwise become
    // a huge index.
    return members[size_t(*v)].value;
}
} // namespace

// Writing stores the number of the enumerator, while reading uses that number as a position in
// PrefsEnums::tapAreaActions(). Both must keep the same order, starting at zero without gaps, or a
// saved action comes back as another one.
#define PREF_ACTION(name, def)                                                                                         \
    TapAreaAction PrefsReadActioin::name()                                                                             \
    {                                                                                                                  \
        return readAction(#name, TapAreaAction::def);                                                                  \
    }                                                                                                                  \
    void PrefsReadActioin::name(TapAreaAction value)                                                                   \
    {                                                                                                                  \
        setInt(#name, static_cast<int>(value));                                                                        \
    }

// The defaults form a simple pattern: the left column and the top centre go back, the right column
// and the bottom centre go forward, and the middle opens the menu.
PREF_ACTION(actionTopLeft, prevPage)
PREF_ACTION(actionTopCenter, prevPage)
PREF_ACTION(actionTopRight, nextPage)
PREF_ACTION(actionCenterLeft, prevPage)
PREF_ACTION(actionCenter, menu)
PREF_ACTION(actionCenterRight, nextPage)
PREF_ACTION(actionBottomLeft, prevPage)
PREF_ACTION(actionBottomCenter, nextPage)
PREF_ACTION(actionBottomRight, nextPage)
