// Taps, keys and the back swipe on the page, and the text-selection menu.
#include "ui/read3rd/Read3rdGesture.h"

#include "ui/read3rd/Read3rdBookmark.h"
#include "ui/read3rd/Read3rdRules.h"
#include "ui/read3rd/Reader3rdLogic.h"

#include "ui/read3rd/ReaderWait.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SiteDbm.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

#include <QPointer>
#include <QUrl>

#include <array>

namespace {

TapAreaAction zoneAction(RectZone zone)
{
    using A = PrefsReadActioin;
    // Rows of three from the top left, so the index is y * 3 + x: bottom centre is 2 * 3 + 1 = 7.
    // The table holds functions rather than their results, so a changed preference counts from the
    // next tap.
    static const std::array<TapAreaAction (*)(), 9> actions { &A::actionTopLeft, &A::actionTopCenter,
        &A::actionTopRight, &A::actionCenterLeft, &A::actionCenter, &A::actionCenterRight, &A::actionBottomLeft,
        &A::actionBottomCenter, &A::actionBottomRight };
    return actions[size_t(int(zone.y) * 3 + int(zone.x))]();
}

} // namespace

Read3rdGesture::Read3rdGesture(Reader3rdLogic &reader)
    : QObject(&reader)
    , m_reader(reader)
{
}

Read3rdGesture::~Read3rdGesture() = default;

void Read3rdGesture::onTapUp(const FlipTap &tap)
{
    // The selection ends before the tap is acted on.
    hideContextMenu();
    onTap(RectZone::offset(tap.position, m_reader.flip().size()));
}

bool Read3rdGesture::onWheel(double delta)
{
    const std::optional<ReaderPageData> cur = m_reader.pageAt(0);
    // False leaves the wheel step to the caller, both with no page in slot 0 and with one that
    // turns like text.
    if (!cur || m_reader.turnsLikeText(*cur))
        return false;
    if (delta > 0)
        m_reader.toNextPage();
    else
        m_reader.toPrevPage();
    return true;
}

void Read3rdGesture::hideContextMenu()
{
    clearSelection();
    m_reader.focusPage();
}

void Read3rdGesture::onTap(RectZone zone)
{
    if (!m_throttleOpen)
        return; // dropped, not queued
    // Closed before the task starts; runTap() opens it again.
    m_throttleOpen = false;
    m_reader.run(runTap(zone));
}

QCoro::Task<void> Read3rdGesture::runTap(RectZone zone)
{
    QPointer<Read3rdGesture> self(this);
    // An error is logged and goes no further, so the wait and the reopening below still happen and
    // later taps are not shut out. The gate stays closed for the length of the action plus
    // kTapGateMs.
    try {
        co_await tapAction(zone);
    } catch (const std::exception &e) {
        qInfo().noquote() << "--> tap: " + QString::fromUtf8(e.what());
    }
    co_await ReaderWait::sleep(kTapGateMs);
    if (self)
        m_throttleOpen = true;
}

QCoro::Task<void> Read3rdGesture::tapAction(RectZone zone)
{
    FlipController &f = m_reader.flip();
    const bool autoReading = f.isAutoReading();
    // A tap first stops a moving page. In scroll mode that is all it does, while in auto-reading
    // it goes on to the panels below, where autoFull becomes auto_mini.
    if (autoReading || (f.mode() == FlipMode::scroll && f.scrolling())) {
        f.endScrolling();
        if (!autoReading)
            co_return;
    }
    if (m_reader.panel() == ReadPanel::autoFull) {
        m_reader.setPanel(ReadPanel::auto_mini);
        co_return;
    }
    // With a panel open the zone does not matter: the tap closes the panel.
    if (m_reader.panel() != ReadPanel::none) {
        m_reader.setPanel(ReadPanel::none);
        co_return;
    }
    switch (zoneAction(zone)) {
    case TapAreaAction::none:
        break;
    case TapAreaAction::menu:
        m_reader.setPanel(ReadPanel::menu);
        break;
    case TapAreaAction::prevPage:
        m_reader.toPrevPage();
        break;
    case TapAreaAction::nextPage:
        m_reader.toNextPage();
        break;
    case TapAreaAction::prevChapter:
        m_reader.toPrevChapter();
        break;
    case TapAreaAction::nextChapter:
        m_reader.toNextChapter();
        break;
    case TapAreaAction::bookmark:
        // Awaited, so the tap gate stays shut until the mark is written and a quick second tap
        // cannot toggle it midway.
        co_await m_reader.bookmarks()->toggleBookmark();
        break;
    case TapAreaAction::toc:
        m_reader.setPanel(ReadPanel::toc);
        break;
    }
}

void Read3rdGesture::onKeyEvent(const FlipKey &key)
{
    // Repeats are dropped, so a held key acts once, on its release.
    if (key.autoRepeat)
        return;
    if (key.pressed) {
        m_keysDown.insert(key.key, key.modifiers);
        return;
    }
    // The release of a key pressed elsewhere (the Enter that opened the book) does nothing.
    const auto down = m_keysDown.constFind(key.key);
    if (down == m_keysDown.cend())
        return;
    // Shift may be let go before the key it modified.
    const Qt::KeyboardModifiers modifiers = *down | key.modifiers;
    // Erased once the modifiers are copied out, as `down` is no longer valid afterwards. Another
    // release without a new press then finds no entry.
    m_keysDown.erase(down);
    const bool enter = key.key == Qt::Key_Return || key.key == Qt::Key_Enter;
    // Under an open panel Escape closes it directly and Enter acts as a tap in the centre, which
    // passes the tap gate; other keys do nothing.
    if (m_reader.panel() != ReadPanel::none) {
        if (key.key == Qt::Key_Escape)
            m_reader.panelHome();
        else if (enter)
            onTap({ Zone::center, Zone::center });
        return;
    }
    switch (key.key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        m_reader.toPrevPage();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        m_reader.toNextPage();
        break;
    case Qt::Key_PageUp:
        m_reader.toPrevPage();
        break;
    case Qt::Key_Space:
        if (modifiers & Qt::ShiftModifier)
            m_reader.toPrevPage();
        else
            m_reader.toNextPage();
        break;
    case Qt::Key_Home:
        m_reader.toPrevChapter();
        break;
    case Qt::Key_End:
        m_reader.toNextChapter();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        onTap({ Zone::center, Zone::center });
        break;
    default:
        break;
    }
}

void Read3rdGesture::onBackDragStart(QPointF globalPosition)
{
    m_backDragStart = globalPosition;
}

void Read3rdGesture::onBackDragEnd(QPointF globalPosition, double windowHeight)
{
    // Taking the start empties it, so one press serves one release, and a release without a press
    // is ignored.
    const std::optional<QPointF> start = std::exchange(m_backDragStart, std::nullopt);
    if (!start)
        return;
    // The swipe must begin in the lowest 200 of the window and rise by more than 150. In a window
    // 800 high, 700 to 540 rises 160 and counts; 700 to 560 rises 140 and does not.
    if (start->y() > windowHeight - 200 && start->y() - globalPosition.y() > 150) {
        // An open panel takes the swipe first; leaving the reader is asked for when none is open.
        if (m_reader.panel() == ReadPanel::none)
            Q_EMIT m_reader.leaveRequested();
        else
            m_reader.panelHome();
    }
}

void Read3rdGesture::onMenuAction(const QString &action, const QString &selected)
{
    m_reader.run(menuAction(action, selected));
}

// The strings are copies, as the task may go on after the caller's are gone.
QCoro::Task<void> Read3rdGesture::menuAction(QString action, QString selected)
{
    if (selected.isEmpty())
        co_return;
    if (action == QLatin1String("read_menu_purify")) {
        m_reader.rules()->editRuleFor(selected);
    } else if (action == QLatin1String("read_menu_web")) {
        QPointer<Read3rdGesture> self(this);
        const Site engine = co_await Dbm::engine()->getDefault(PrefsOther::defaultEngine());
        // The reader may have closed during the lookup, and m_reader is used below.
        if (!self || m_reader.isClosed())
            co_return;
        QString url = engine.url;
        // Encoded so that the selected text cannot break up the address: "a & b" becomes
        // "a%20%26%20b".
        url.replace(QStringLiteral("{query}"), QString::fromUtf8(QUrl::toPercentEncoding(selected)));
        m_reader.actions()->openWeb(url, engine.name, QStringLiteral("true"));
    } else if (action == QLatin1String("read_menu_wiki")) {
        m_reader.actions()->openWeb(
            wikiUrl.get() + QString::fromUtf8(QUrl::toPercentEncoding(selected)), QStringLiteral("百度百科"));
    } else {
        Toast::instance()->toast(AppTranslation::text(QStringLiteral("common_unsupported")));
    }
}
