#include "business/prefs/PrefsRead.h"

#include <QAccessible>
#include <QGuiApplication>

#include <algorithm>

// --- layout

const QStringList &PrefsReadLayout::autoSpeedNames()
{
    static const QStringList names { QStringLiteral("slowest"), QStringLiteral("superSlow"), QStringLiteral("slower"),
        QStringLiteral("slow"), QStringLiteral("normal"), QStringLiteral("fast"), QStringLiteral("faster"),
        QStringLiteral("superFast"), QStringLiteral("extremelyFast"), QStringLiteral("fastest") };
    return names;
}

QString PrefsReadLayout::flipAutoSpeedKey()
{
    // A hand-edited step outside 0 to 9 must not index past the names.
    const int index = std::clamp(flipAutoSpeed(), 0, int(autoSpeedNames().size()) - 1);
    return QStringLiteral("typing_speed_") + autoSpeedNames().at(index);
}

// --- layout of the basic look

namespace {
struct LayoutPreset {
    int fontSize, letterSpacing, lineSpacing, titleSpacing, paragraphSpacing, columnSpacing, margin;
};

void applyPreset(const LayoutPreset &p)
{
    PrefsReadLayoutOld::fontSize(p.fontSize);
    PrefsReadLayoutOld::letterSpacing(p.letterSpacing);
    PrefsReadLayoutOld::lineSpacing(p.lineSpacing);
    PrefsReadLayoutOld::titleSpacing(p.titleSpacing);
    PrefsReadLayoutOld::paragraphSpacing(p.paragraphSpacing);
    PrefsReadLayoutOld::columnSpacing(p.columnSpacing);
    PrefsReadLayoutOld::marginLeft(p.margin);
    PrefsReadLayoutOld::marginTop(p.margin);
    PrefsReadLayoutOld::marginRight(p.margin);
    PrefsReadLayoutOld::marginBottom(p.margin);
}
} // namespace

void PrefsReadLayoutOld::layoutUltra()
{
    applyPreset({ 28, 1, 28, 50, 40, 50, 40 });
}
void PrefsReadLayoutOld::layoutPlus()
{
    applyPreset({ 24, 1, 20, 40, 30, 40, 24 });
}
void PrefsReadLayoutOld::layoutRegular()
{
    applyPreset({ 18, 0, 12, 30, 18, 30, 16 });
}
void PrefsReadLayoutOld::layoutCompact()
{
    applyPreset({ 18, 0, 6, 12, 12, 20, 12 });
}

// --- colour pairs

ColorPair PrefsReadTheme::lightColorPair()
{
    return { lightForegroundColor(), lightBackgroundColor() };
}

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

ColorPairTuple PrefsReadTheme::readColorTuple()
{
    return { lightColorPair(), darkColorPair() };
}

void PrefsReadTheme::readColorTuple(const ColorPairTuple &value)
{
    lightColorPair(value.light);
    darkColorPair(value.dark);
}

// --- control

void PrefsReadControl::setAreaShown()
{
    PrefForm::set<PrefForm::Mark>(Key::areaShown, true);
}

namespace {
// The key of the voice in use: the accessible one while accessible navigation is on.
const char *voiceKey()
{
    bool accessible = false;
    if (PrefsReadControl::accessibleNavigation)
        accessible = PrefsReadControl::accessibleNavigation();
    else if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        accessible = QAccessible::isActive();
    return accessible ? PrefsReadControl::Key::speechAccessibleVoice : PrefsReadControl::Key::speechVoice;
}
// The form of both voice rows.
using VoiceForm = PrefForm::Text<"">;
} // namespace

QString PrefsReadControl::speechVoice()
{
    return PrefForm::get<VoiceForm>(voiceKey());
}

void PrefsReadControl::speechVoice(const QString &value)
{
    PrefForm::set<VoiceForm>(voiceKey(), value);
}
