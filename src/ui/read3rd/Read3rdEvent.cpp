// The reader's subscriptions to the rest of the app, and its panels.
#include "ui/read3rd/Reader3rdLogic.h"

#include "ui/read3rd/ReaderTimers.h"
#include "ui/read3rd/ReaderWait.h"

#include "business/dbm/BookmarkDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/model/Bookmark.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsRead.h"
#include "common/Version.h"
#include "platform/ScreenSaverInhibitor.h"
#include "router/AppRoutesObserver.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

#include <QDebug>

void Reader3rdLogic::setupEvents()
{
    EventBus &bus = Event::bus();
    // The handlers capture `this`, so their subscriptions are kept in m_subscriptions with the
    // reader; the helpers started here subscribe for themselves.
    m_subscriptions.push_back(bus.on<ReadEvent>([this](const ReadEvent &e) { onReadEvent(e); }));
    m_subscriptions.push_back(bus.on<RouteEvent>([this](const RouteEvent &e) { onRouteEvent(e); }));
    m_subscriptions.push_back(bus.on<AppLifeEvent>([this](const AppLifeEvent &e) { onAppLifeEvent(e.state); }));
    m_status->listen();
    m_subscriptions.push_back(bus.on<TtsEvent>([this](const TtsEvent &e) { onTtsEvent(e); }));
    m_toc->listen();
    m_bookmarks->listen();
    m_rules->listen();
    m_themes->listen();
}

void Reader3rdLogic::onReadEvent(const ReadEvent &event)
{
    if (event.bookUrl != m_book->bookUrl)
        return;
    for (const std::shared_ptr<Chapter> &chapter : m_book->chapters) {
        if (!event.chapterUrls.contains(chapter->url))
            continue;
        // An event without a read state leaves isRead as it was, while isGain is written for each
        // chapter the event names.
        if (event.read)
            chapter->isRead = *event.read ? 1 : 0;
        chapter->isGain = event.gain ? 1 : 0;
    }
}

void Reader3rdLogic::onRouteEvent(const RouteEvent &)
{
    setupVolumeTurn(Router::instance().currentRoute() == AppRoutesObserver::kReader && PrefsReadControl::volumeTurn());
}

ScreenTask Reader3rdLogic::onAppLifeEvent(AppLifecycleState state)
{
    // Any state but resumed gives up the wake lock and the volume keys at once.
    if (state != AppLifecycleState::resumed) {
        m_status->wakeLock().release();
        setupVolumeTurn(false);
        co_return;
    }
    m_status->updateStatus(true);
    m_status->setupLockTime();
    // The volume keys stay off for half a second after the return and then follow the preference
    // as it stands after the wait.
    setupVolumeTurn(false);
    co_await ReaderWait::sleep(500);
    setupVolumeTurn(PrefsReadControl::volumeTurn());
    if (GetExt::isDarkMode() != m_themes->isDark())
        m_themes->setTheme();
}

ScreenTask Reader3rdLogic::onTtsEvent(TtsEvent event)
{
    m_ttsProgress = { event.url, event.progress };
    notify();
    // The progress is stored and announced before this test, so it moves on even when the page
    // does not follow. With speechSyncFlip off, the page follows only while the reader is the
    // current route; with it on, it follows behind other routes too.
    if (!PrefsReadControl::speechSyncFlip() && Router::instance().currentRoute() != AppRoutesObserver::kReader)
        co_return;
    for (const std::shared_ptr<Chapter> &chapter : m_book->chapters)
        if (chapter->url == event.url) {
            co_await toChapterAtProgress(int(chapter->index), event.progress, true);
            co_return;
        }
}

// --- panels

void Reader3rdLogic::setPanel(ReadPanel panel)
{
    // Asking for the panel that is already open steps back from it; asking for none twice does
    // nothing.
    if (panel == m_panel) {
        if (panel != ReadPanel::none)
            panelBack();
        return;
    }
    if (m_panel == ReadPanel::tap_area)
        PrefsReadControl::setAreaShown();
    // Returns before m_panel changes, so the panel that was open stays open.
    if (isAutoReading(panel) && !isTextBook()) {
        Toast::instance()->toast(AppTranslation::text(QStringLiteral("book_unsupportedAuto")));
        return;
    }
    FlipController &f = flip();
    // Only entering or leaving auto-reading changes the flip set-up. A move between two
    // auto-reading panels matches neither branch, so the reading runs on.
    if (!isAutoReading(m_panel) && isAutoReading(panel)) {
        const FlipMode mode = PrefsReadLayout::flipAutoMode();
        f.setMode(mode);
        f.setReverse(mode == FlipMode::erase);
        f.setVertical(true);
        f.setAutoSpeed(int(PrefsReadLayout::flipAutoSpeed()));
        Q_EMIT updated();
        f.refresh();
        f.startAutoReading();
    } else if (isAutoReading(m_panel) && !isAutoReading(panel)) {
        // Auto-reading put its own mode, reverse and direction on the controller, so the saved
        // ones are read back from the preferences.
        f.stopAutoReading();
        changeFlip(PrefsReadLayout::flip(), true);
        f.setReverse(PrefsReadLayout::flipReverse());
        f.setVertical(PrefsReadLayout::flipVertical());
        Q_EMIT updated();
        f.refresh();
    }
    if (panel == ReadPanel::toc)
        Q_EMIT updated(); // the chapter, bookmark and search lists rebuild
    // A changed layout waits until the panels close; takeLayoutDirty() is not asked while another
    // panel is being opened.
    if (panel == ReadPanel::none && m_themes->takeLayoutDirty())
        rePaginate();
    // Set after the branches above, which compare the old panel with the new one.
    m_panel = panel;
    f.setLocked(panel != ReadPanel::none && !isAutoReading(panel));
    setSystemUIMode();
    // A panel already on the stack cuts it back to itself: with none, menu, toc, asking for menu
    // leaves none, menu. A new panel goes on top.
    const qsizetype at = m_panelStack.indexOf(panel);
    if (at >= 0)
        m_panelStack.resize(at + 1);
    else
        m_panelStack.append(panel);
    f.requestFocus();
    Q_EMIT panelChanged();
}

void Reader3rdLogic::panelBack()
{
    // With three or more entries the second from the top is opened: none, menu, toc gives menu.
    // With fewer, back means closing.
    if (m_panelStack.size() < 3)
        setPanel(ReadPanel::none);
    else
        setPanel(m_panelStack.at(m_panelStack.size() - 2));
}

void Reader3rdLogic::panelHome()
{
    setPanel(ReadPanel::none);
}

void Reader3rdLogic::changeFlip(FlipMode mode, bool toast)
{
    const bool allowed
        = mode == FlipMode::cover || mode == FlipMode::erase || mode == FlipMode::pan || mode == FlipMode::direct;
    // A book that is not text takes just the four modes above; another one falls back to cover,
    // with a message if `toast` is set.
    if (!isTextBook() && !allowed) {
        if (toast)
            Toast::instance()->toast(AppTranslation::text(QStringLiteral("book_unsupportedFlip")));
        flip().setMode(FlipMode::cover);
        return;
    }
    // Scroll mode lays one column out across the width, the page modes the theme's columns.
    const int columns = m_layout->columnFrame(m_themes->theme(), m_layout->calcContentSize()).count;
    // columnFrame() reads the mode from the controller, so the count is taken before this line and
    // again after it. With a two-column theme, going from pan to scroll gives 2 and then 1, and
    // the pages are laid out again; going from pan to cover gives 2 twice and they stay.
    flip().setMode(mode);
    if (started() && m_layout->columnFrame(m_themes->theme(), m_layout->calcContentSize()).count != columns)
        rePaginate();
}
