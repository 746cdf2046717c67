/*
 * Turns pages that scroll inside themselves. A turn looks up the view registered for the page's
 * chapter, then either moves to the neighbouring chapter from the view's edge or starts an
 * animation by one visible height. One animation object is made on first use and serves later
 * turns until close() drops it.
 */
#include "ui/read3rd/Read3rdPageScroll.h"

#include "ui/read3rd/Reader3rdLogic.h"
#include "ui/read3rd/ReaderTimers.h"

#include <QDebug>

Read3rdPageScroll::Read3rdPageScroll(Reader3rdLogic &reader)
    : QObject(&reader)
    , m_reader(reader)
{
}

Read3rdPageScroll::~Read3rdPageScroll() = default;

void Read3rdPageScroll::turn(const ReaderPageData &page, bool forward)
{
    const std::optional<ReaderScrollPosition> scroll = getScrollController(page);
    if (!scroll)
        return;
    if (forward ? scroll->atEnd() : scroll->atStart()) {
        if (m_animation)
            m_animation->stop();
        if (forward)
            m_reader.toNextChapter();
        else
            m_reader.toPrevChapter();
        return;
    }
    // A step of the visible height: the page turner's own height also holds the status bars,
    // so a step of it would pass over the lines they cover.
    const double step = scroll->viewHeight();
    if (!m_animation)
        m_animation = std::make_unique<ReaderScrollAnimation>(ReaderTimers::current());
    // The target is passed on unclamped: offset 300 with height 800 asks for 1100 forwards and
    // -500 backwards.
    m_animation->start(*scroll, scroll->offset() + (forward ? step : -step));
}

std::optional<ReaderScrollPosition> Read3rdPageScroll::getScrollController(const ReaderPageData &page) const
{
    try {
        if (page.chUrl.isEmpty())
            return std::nullopt;
        // An unknown URL and a destroyed view both give a null pointer here.
        return ReaderScrollPosition::of(m_scrollViews.value(page.chUrl));
    } catch (const std::exception &e) {
        qInfo().noquote() << "--> scroll position: " + QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

void Read3rdPageScroll::registerScrollView(const QString &chapterUrl, QObject *view)
{
    if (chapterUrl.isEmpty() || !view)
        return;
    m_scrollViews.insert(chapterUrl, view);
}

void Read3rdPageScroll::unregisterScrollView(const QString &chapterUrl, QObject *view)
{
    // Pages of one chapter share a key, so an entry that a newer view has taken over stays when
    // the older view unregisters.
    const auto it = m_scrollViews.constFind(chapterUrl);
    if (it != m_scrollViews.cend() && (it->isNull() || it->data() == view))
        m_scrollViews.erase(it);
}

void Read3rdPageScroll::close()
{
    m_animation.reset();
}
