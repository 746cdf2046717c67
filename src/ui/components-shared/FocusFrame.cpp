#include "ui/components-shared/FocusFrame.h"

#include <QKeyEvent>
#include <QQuickWindow>

FocusFrame::FocusFrame(QQuickItem *parent)
    : QQuickItem(parent)
{
}

bool FocusFrame::marksItself(const QQuickItem *item)
{
    if (item->inherits("QQuickFlickable") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        return true;
    // A list view gives its focus to its current item, which it marks.
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem())
        if (up->inherits("QQuickItemView"))
            return up->property("currentItem").value<QQuickItem *>() == item;
    return false;
}

void FocusFrame::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange)
        attach(value.window);
    QQuickItem::itemChange(change, value);
}

void FocusFrame::attach(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (!window)
        return;
    window->installEventFilter(this);
    connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusFrame::follow);
    // The focus item moves with what scrolls or lays out around it: read its place every frame.
    connect(window, &QQuickWindow::afterAnimating, this, &FocusFrame::follow);
}

bool FocusFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            setKeyboard(true);
        break;
    }
    // A filter of the window that takes a press can hide it here: its release ends it too.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
        setKeyboard(false);
        break;
    default:
        break;
    }
    return false;
}

void FocusFrame::setKeyboard(bool keyboard)
{
    if (m_keyboard == keyboard)
        return;
    m_keyboard = keyboard;
    Q_EMIT keyboardChanged();
    follow();
}

void FocusFrame::follow()
{
    QRectF frame;
    QQuickItem *item = m_window && m_keyboard ? m_window->activeFocusItem() : nullptr;
    if (item && item->isVisible() && item != m_window->contentItem() && !marksItself(item)) {
        frame = item->mapRectToItem(this, item->boundingRect());
        // Cut by every clipping item around it (a list's viewport, a scrolled page).
        for (QQuickItem *up = item->parentItem(); up && !frame.isEmpty(); up = up->parentItem())
            if (up->clip())
                frame &= up->mapRectToItem(this, up->boundingRect());
        const QRectF window(QPointF(), QSizeF(m_window->width(), m_window->height()));
        if (frame.width() * frame.height() > window.width() * window.height() / 2)
            frame = QRectF();
    }
    const bool shown = !frame.isEmpty();
    if (shown && frame != m_frame) {
        m_frame = frame;
        Q_EMIT frameChanged();
    }
    if (shown != m_shown) {
        m_shown = shown;
        Q_EMIT shownChanged();
    }
}
