/*
 * Supplies the reading settings page with derived values and carries out its actions. refresh
 * computes the font title and preset index from the preferences and signals only real changes. A
 * listener on the preference store calls it after writes, so the setters here store a value and
 * leave the displayed state to that path. The listener lives from onReady until onClose or
 * destruction, whichever comes first.
 */
#include "ui/personalise/ReadSettingLogic.h"

#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsRead.h"
#include "common/Tr.h"
#include "fs/FsEntities.h"
#include "fs/Utils.h"
#include "router/Router.h"
#include "ui/components-shared/Toast.h"

#include <QFileInfo>

#include <cmath>

ReadSettingLogic::ReadSettingLogic(QObject *parent)
    : ScreenController(parent)
{
    // Gives the properties real values before the page binds to them; listening starts only in
    // onReady.
    refresh();
}

ReadSettingLogic::~ReadSettingLogic()
{
    stopListening();
}

void ReadSettingLogic::onReady()
{
    // Every write, also from the reader's panels, may change what the rows show.
    m_listener = Prefs::instance().box.listen([this] { refresh(); });
    refresh();
}

void ReadSettingLogic::onClose()
{
    stopListening();
}

void ReadSettingLogic::stopListening()
{
    // Both onClose and the destructor come here, and the zeroed id turns the second call into a
    // no-op. The store may already be gone at shutdown, so it is asked for only while it is set
    // up.
    if (m_listener && Prefs::isSetUp())
        Prefs::instance().box.removeListener(m_listener);
    m_listener = 0;
}

void ReadSettingLogic::refresh()
{
    const QString font = ReadFont::getName(PrefsReadLayoutOld::fontName());
    if (font != m_fontTitle) {
        m_fontTitle = font;
        Q_EMIT fontTitleChanged();
    }
    const std::vector<ColorPairTuple> presets = ColorPairTuple::values();
    const ColorPairTuple now = PrefsReadTheme::readColorTuple();
    // Stays -1 when the colours match no preset, for instance after one colour was edited alone.
    // If two presets were equal, the later index would win.
    int index = -1;
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i] == now)
            index = int(i);
    if (index != m_presetIndex) {
        m_presetIndex = index;
        Q_EMIT presetIndexChanged();
    }
}

QList<QColor> ReadSettingLogic::presetForegrounds() const
{
    QList<QColor> colors;
    for (const ColorPairTuple &t : ColorPairTuple::values())
        colors.append(t.light.foreground);
    return colors;
}

QList<QColor> ReadSettingLogic::presetBackgrounds() const
{
    QList<QColor> colors;
    for (const ColorPairTuple &t : ColorPairTuple::values())
        colors.append(t.light.background);
    return colors;
}

namespace {

template <typename E> QStringList namesOf(const std::vector<EnumMember<E>> &members)
{
    QStringList names;
    for (const auto &m : members)
        names.append(QString::fromLatin1(m.name));
    return names;
}

} // namespace

QStringList ReadSettingLogic::flipModes() const
{
    return namesOf(PrefsEnums::flipModes());
}

QStringList ReadSettingLogic::statusNames() const
{
    return namesOf(PrefsEnums::readStatuses());
}

QStringList ReadSettingLogic::openCCModes() const
{
    return namesOf(PrefsEnums::openCCModes());
}

QString ReadSettingLogic::lockTimeOf(int minutes)
{
    // Negative means always on and 0 leaves it to the system; other values are shown with the
    // unit, so 5 gives "5" followed by the translated minute text.
    if (minutes < 0)
        return Tr::text(QStringLiteral("mine_read_always"));
    if (minutes == 0)
        return Tr::text(QStringLiteral("mine_read_system"));
    return QString::number(minutes) + QLatin1Char(' ') + Tr::text(QStringLiteral("mine_read_min"));
}

int ReadSettingLogic::lockTimeIndex() const
{
    const int index = int(lockTimes().indexOf(int(PrefsReadControl::lockTime())));
    // Index 1 is the entry 0 in lockTimes, the system's choice. A stored 15 is not in the list, so
    // it gives 1, while 10 gives 3.
    return index < 0 ? 1 : index;
}

void ReadSettingLogic::choosePreset(int index)
{
    const std::vector<ColorPairTuple> presets = ColorPairTuple::values();
    if (index < 0 || index >= int(presets.size()))
        return;
    // m_presetIndex is not touched here; the listener's refresh finds the new match.
    PrefsReadTheme::readColorTuple(presets[std::size_t(index)]);
}

void ReadSettingLogic::setChapterMaxLen(double value)
{
    // The value is clamped before it is divided, so the step lies between 1 and 10. For example,
    // 12600 gives 2.52, rounds to 3 and stores 15000, while 100 is raised to 5000.
    const int step = int(std::lround(std::clamp(value, 5000.0, 50000.0) / 5000.0));
    PrefsReadControl::chapterMaxLen(step * 5000);
}

void ReadSettingLogic::openFont()
{
    Router::instance().pushNamed(QStringLiteral("/mine/read_setting/font"));
}

void ReadSettingLogic::openImages()
{
    Router::instance().pushNamed(QStringLiteral("/mine/image"));
}

void ReadSettingLogic::openTapArea()
{
    Router::instance().pushNamed(QStringLiteral("/mine/read_setting/tap_area"));
}

void ReadSettingLogic::resetReader3nd()
{
    if (!m_resetting)
        runReset();
}

ScreenTask ReadSettingLogic::runReset()
{
    // Set before the first suspension, so that resetReader3nd ignores further calls until the
    // coroutine ends.
    m_resetting = true;
    Q_EMIT resettingChanged();
    Toast::instance()->progress(Tr::text(QStringLiteral("common_loading")));
    co_await Utils::removeReaderTheme();
    // Success is judged by the theme folder being gone from disk. If it is still there, the cache
    // is left alone and the failure message is shown.
    const bool removed = !QFileInfo::exists(FsEntities::doc() + QStringLiteral("/theme"));
    if (removed)
        co_await Utils::clearCache();
    Toast::instance()->dismissProgress();
    if (removed)
        Toast::instance()->success(Tr::text(QStringLiteral("pref_read_2nd_resetToast")));
    else
        Toast::instance()->error(Tr::text(QStringLiteral("common_failure")));
    m_resetting = false;
    Q_EMIT resettingChanged();
}
