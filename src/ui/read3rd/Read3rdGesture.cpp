// Taps, keys and the back swipe on the page, and the text-selection menu.
#include "ui/read3rd/Reader3rdLogic.h"

#include "ui/read3rd/ReaderWait.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SiteDbm.h"
#include "business/model/RuleRecords.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "common/Async.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

#include <QJsonDocument>
#include <QUrl>

#include <array>

namespace {

TapAreaAction zoneAction(RectZone zone)
{
    using A = PrefsReadActioin;
    static const std::array<TapAreaAction (*)(), 9> actions { &A::actionTopLeft, &A::actionTopCenter,
        &A::actionTopRight, &A::actionCenterLeft, &A::actionCenter, &A::actionCenterRight, &A::actionBottomLeft,
        &A::actionBottomCenter, &A::actionBottomRight };
    return actions[size_t(int(zone.y) * 3 + int(zone.x))]();
}

} // namespace

void Reader3rdLogic::onTapUp(const FlipTap &tap)
{
    hideContextMenu();
    onTap(RectZone::offset(tap.position, flip().size()));
}

bool Reader3rdLogic::onWheel(double delta)
{
    const std::optional<ReaderPageData> cur = pageAt(0);
    if (!cur || turnsLikeText(*cur))
        return false;
    if (delta > 0)
        toNextPage();
    else
        toPrevPage();
    return true;
}

void Reader3rdLogic::hideContextMenu()
{
    clearSelection();
    if (m_flip)
        m_flip->requestFocus();
}

void Reader3rdLogic::onTap(RectZone zone)
{
    if (!m_throttleOpen)
        return; // dropped, not queued
    m_throttleOpen = false;
    runTap(zone);
}

ScreenTask Reader3rdLogic::runTap(RectZone zone)
{
    try {
        co_await tapAction(zone);
    } catch (const std::exception &e) {
        qInfo().noquote() << "--> tap: " + QString::fromUtf8(e.what());
    }
    co_await ReaderWait::sleep(kTapGateMs);
    m_throttleOpen = true;
}

QCoro::Task<void> Reader3rdLogic::tapAction(RectZone zone)
{
    FlipController &f = flip();
    const bool autoReading = f.isAutoReading();
    if (autoReading || (f.mode() == FlipMode::scroll && f.scrolling())) {
        f.endScrolling();
        if (!autoReading)
            co_return;
    }
    if (m_panel == ReadPanel::autoFull) {
        setPanel(ReadPanel::auto_mini);
        co_return;
    }
    if (m_panel != ReadPanel::none) {
        setPanel(ReadPanel::none);
        co_return;
    }
    switch (zoneAction(zone)) {
    case TapAreaAction::none:
        break;
    case TapAreaAction::menu:
        setPanel(ReadPanel::menu);
        break;
    case TapAreaAction::prevPage:
        toPrevPage();
        break;
    case TapAreaAction::nextPage:
        toNextPage();
        break;
    case TapAreaAction::prevChapter:
        toPrevChapter();
        break;
    case TapAreaAction::nextChapter:
        toNextChapter();
        break;
    case TapAreaAction::bookmark:
        co_await toggleBookmark();
        break;
    case TapAreaAction::toc:
        setPanel(ReadPanel::toc);
        break;
    }
}

void Reader3rdLogic::onKeyEvent(const FlipKey &key)
{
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
    m_keysDown.erase(down);
    const bool enter = key.key == Qt::Key_Return || key.key == Qt::Key_Enter;
    if (m_panel != ReadPanel::none) {
        if (key.key == Qt::Key_Escape)
            panelHome();
        else if (enter)
            onTap({ Zone::center, Zone::center });
        return;
    }
    switch (key.key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        toPrevPage();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        toNextPage();
        break;
    case Qt::Key_PageUp:
        toPrevPage();
        break;
    case Qt::Key_Space:
        if (modifiers & Qt::ShiftModifier)
            toPrevPage();
        else
            toNextPage();
        break;
    case Qt::Key_Home:
        toPrevChapter();
        break;
    case Qt::Key_End:
        toNextChapter();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        onTap({ Zone::center, Zone::center });
        break;
    default:
        break;
    }
}

void Reader3rdLogic::onBackDragStart(QPointF globalPosition)
{
    m_backDragStart = globalPosition;
}

void Reader3rdLogic::onBackDragEnd(QPointF globalPosition, double windowHeight)
{
    const std::optional<QPointF> start = std::exchange(m_backDragStart, std::nullopt);
    if (!start)
        return;
    if (start->y() > windowHeight - 200 && start->y() - globalPosition.y() > 150) {
        if (m_panel == ReadPanel::none)
            Q_EMIT leaveRequested();
        else
            panelHome();
    }
}

ScreenTask Reader3rdLogic::onMenuAction(QString action, QString selected)
{
    if (selected.isEmpty())
        co_return;
    if (action == QLatin1String("read_menu_purify")) {
        const ReplaceRule rule = ReplaceRule::fromSelection(selected, m_book);
        const QVariantMap argument
            = QJsonDocument::fromJson(QByteArray::fromStdString(rule.toJson().dump())).toVariant().toMap();
        Async::detach([](QVariant value) -> QCoro::Task<void> {
            co_await Router::instance().push(QStringLiteral("/mine/ruleEdit"), value);
        }(argument));
    } else if (action == QLatin1String("read_menu_web")) {
        const Site engine = co_await Dbm::engine()->getDefault(PrefsOther::defaultEngine());
        QString url = engine.url;
        url.replace(QStringLiteral("{query}"), QString::fromUtf8(QUrl::toPercentEncoding(selected)));
        openWeb(url, engine.name, QStringLiteral("true"));
    } else if (action == QLatin1String("read_menu_wiki")) {
        openWeb(wikiUrl.get() + QString::fromUtf8(QUrl::toPercentEncoding(selected)), QStringLiteral("百度百科"));
    } else {
        Toast::instance()->toast(AppTranslation::text(QStringLiteral("common_unsupported")));
    }
}
