#pragma once

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRectF>

// Where the keys are, for a keyboard user: the rectangle of the window's focus item while the
// focus moves by the keyboard (from a Tab or Backtab until the next mouse button or touch).
// Lists mark their current row and text fields their caret themselves, so neither is framed,
// nor an item that covers most of the window. Laid over the window (it draws nothing; its QML
// children draw the ring at `frame`, in its own coordinates).
class FocusFrame : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QRectF frame READ frame NOTIFY frameChanged)
    Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged)
public:
    explicit FocusFrame(QQuickItem *parent = nullptr);

    bool shown() const { return m_shown; }
    QRectF frame() const { return m_frame; }
    bool keyboard() const { return m_keyboard; }

    // Whether `item` is left to mark its focus itself.
    static bool marksItself(const QQuickItem *item);

Q_SIGNALS:
    void shownChanged();
    void frameChanged();
    void keyboardChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach(QQuickWindow *window);
    void setKeyboard(bool keyboard);
    void follow();

    QPointer<QQuickWindow> m_window;
    bool m_keyboard = false;
    bool m_shown = false;
    QRectF m_frame;
};
