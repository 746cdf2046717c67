#pragma once

#include <QObject>
#include <QPointer>

class QQuickItem;
class QQuickWindow;

// Enter and Esc on the dialog on top of the window, as on a desktop: Enter presses its default
// button (the accepting standard button, the highlighted button of a footer of its own, else it
// accepts) unless a text field has the key, Esc rejects it when it closes on Esc.
class DialogKeys : public QObject
{
    Q_OBJECT
public:
    explicit DialogKeys(QQuickWindow *window);

    // The visible dialog on top of the window's popups; null when none.
    static QObject *topDialog(QQuickWindow *window);
    // The button that Enter presses in `dialog`; null when none is enabled.
    static QQuickItem *defaultButton(QObject *dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> m_window;
};
