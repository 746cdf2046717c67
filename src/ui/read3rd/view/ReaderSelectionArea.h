#pragma once

#include "ui/read3rd/view/ReaderScreen.h"

#include "FlipClock.h"
#include "Flipper.h"

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// Text selection over the page turner it holds: a press held still, or a drag across the turn
// axis, selects from the laid-out lines of the visible columns; the handles move either end; a
// right click on the selection asks for the menu; a click elsewhere clears it. Page images the
// turner keeps are renewed when the selection, the read-aloud highlight or the keyword repaints them.
class ReaderSelectionArea : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ReaderScreen *screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(Flipper *flipper READ flipper WRITE setFlipper NOTIFY flipperChanged)
    Q_PROPERTY(bool active READ active NOTIFY selectionChanged)
    Q_PROPERTY(QRectF startHandle READ startHandle NOTIFY selectionChanged)
    Q_PROPERTY(QRectF endHandle READ endHandle NOTIFY selectionChanged)

public:
    explicit ReaderSelectionArea(QQuickItem *parent = nullptr);
    ~ReaderSelectionArea() override;

    ReaderScreen *screen() const { return m_screen; }
    void setScreen(ReaderScreen *screen);
    Flipper *flipper() const { return m_flipper; }
    void setFlipper(Flipper *flipper);
    bool active() const;
    // The carets at the selection's start and end in this item, empty when not shown.
    QRectF startHandle() const { return handle(false); }
    QRectF endHandle() const { return handle(true); }

    // Selects from one point of this item to another (both on the same chapter).
    Q_INVOKABLE bool selectBetween(QPointF from, QPointF to);
    // Moves the start or the end of the selection to a point.
    Q_INVOKABLE void moveHandle(bool end, QPointF point);
    // Whether a point lies on the selected text.
    Q_INVOKABLE bool onSelection(QPointF point) const;
    // A menu key ("copy", "selectAll", "read_menu_purify", ...) on the selection.
    Q_INVOKABLE void run(const QString &action);
    Q_INVOKABLE void clear();
    // Copies the selection and keeps it.
    Q_INVOKABLE void copy();

Q_SIGNALS:
    void screenChanged();
    void flipperChanged();
    void selectionChanged();
    // A right click on the selection: the menu opens at this point of the item.
    void menuRequested(QPointF at);

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    struct Hit {
        ReaderColumnItem *column = nullptr;
        qsizetype offset = 0;
    };
    Reader3rdLogic *logic() const;
    bool enabledNow() const;
    QList<QQuickItem *> pageViews() const;
    QList<ReaderColumnItem *> shownColumns() const;
    // The column under a point (the nearest one of the chapter when a chapter is given).
    std::optional<Hit> hitAt(QPointF point, const QString &chapterUrl = {}) const;
    QRectF handle(bool end) const;
    void holdElapsed();
    void extendTo(QPointF point);
    void repaint(const Read3rdGesture::TextSelection &before);
    void watchMarks();

    QPointer<ReaderScreen> m_screen;
    QPointer<Flipper> m_flipper;
    QPointer<Reader3rdLogic> m_logic;
    QList<QMetaObject::Connection> m_connections;
    std::unique_ptr<FlipTimer> m_holdTimer;

    // A left press becomes a page gesture (left to the turner) or a selection.
    enum class Press { none, pending, selecting, eaten };
    Press m_press = Press::none;
    QPointF m_pressAt;
    // What the page views paint beside the selection: a change renews the turner's images.
    int m_markedHighlight = -1;
    QString m_markedKeyword;
};
