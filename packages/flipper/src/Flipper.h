#pragma once

#include "CurlMesh.h"
#include "FlipController.h"
#include "SimulationCurl.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QSharedPointer>

#include <array>
#include <optional>

class QQuickItemGrabResult;

// One slot of the view: hosts the slot's page view and places, fades or clips it by the mode.
class FlipTile : public QQuickItem
{
    Q_OBJECT
public:
    explicit FlipTile(QQuickItem *parent = nullptr);
    QQuickItem *page() const { return m_page; }
    void setPage(QQuickItem *page);
    // Shows the page whole at an offset (fractions of the size), faded, or through a window.
    void place(QSizeF size, QPointF offset, double opacity);
    void window(QSizeF size, const QRectF &window);

private:
    QPointer<QQuickItem> m_page;
};

// Paints one frame of the curl where the scene graph draws in software; only the area that
// changed since the last frame is painted again.
class FlipCurlPainting : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit FlipCurlPainting(QQuickItem *parent = nullptr);
    void show(const std::optional<SimulationCurl> &curl, const QImage &page, QColor back);
    void paint(QPainter *painter) override;

private:
    std::optional<SimulationCurl> m_curl;
    QImage m_page;
    QColor m_back;
    QRectF m_shown; // the area the last frame changed
};

// Draws the turning page of the curl from its cached image, with the flap and the shadows: on the
// scene graph, the page image as a texture made once per image and each frame only new geometry;
// with Qt Quick's software renderer, painted (FlipCurlPainting).
class FlipCurlLayer : public QQuickItem
{
    Q_OBJECT
public:
    explicit FlipCurlLayer(QQuickItem *parent = nullptr);
    void show(std::optional<SimulationCurl> curl, QImage page, QColor back);
    // Whether frames are painted rather than drawn as geometry (the software renderer).
    bool painted() const { return m_painting != nullptr; }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    bool softwareRenderer() const;

    FlipCurlPainting *m_painting = nullptr;
    std::optional<CurlMesh> m_mesh;
    QSizeF m_pageSize;
    QImage m_page;
};

// The view of one FlipController: measures the page size, routes drags on the turn axis, taps,
// the wheel and keys to the controller, and stacks the five slots by their order.
class Flipper : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(FlipController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool darkMode READ darkMode WRITE setDarkMode NOTIFY darkModeChanged)
    // Read by the app's idle report (src/global/IdleReport.cpp), which polls it.
    Q_PROPERTY(bool turning READ turning)

public:
    explicit Flipper(QQuickItem *parent = nullptr);
    ~Flipper() override;

    FlipController *controller() const { return m_controller; }
    void setController(FlipController *controller);
    bool darkMode() const { return m_darkMode; }
    void setDarkMode(bool dark);

    // Drops the cached image of a page view whose content changed; it is rendered again.
    Q_INVOKABLE void renewPage(QQuickItem *page);
    // Whether a cached image of the page view is ready, and its key (for tests; 0 when none).
    bool hasPageImage(QQuickItem *page) const;
    qint64 pageImageKey(QQuickItem *page) const;
    FlipTile *tileOfSlot(int slot) const;
    FlipCurlLayer *curlLayer() const { return m_curlLayer; }
    // Whether the curl layer draws the turning page in this frame.
    bool curling() const { return m_curling; }
    // Whether a turn, a wheel step or the settling after a drag is under way, gate included: a
    // turn keeps the next one out for 300 ms, also when its page is shown at once (direct mode).
    // Auto-reading moves for good and is left out.
    bool turning() const;

Q_SIGNALS:
    void controllerChanged();
    void darkModeChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void sync();
    void renewAll();
    void grabPage(QQuickItem *page);
    // A drag's speed is sampled on the controller's clock, not the events' own time stamps, so a
    // test clock decides it.
    void pointerDown(QPointF local, QPointF global);
    void pointerMove(QPointF local, QPointF global);
    void pointerUp(QPointF local, QPointF global);
    void pointerCancel();
    void forwardKey(QKeyEvent *event, bool pressed);
    double velocity() const;

    QPointer<FlipController> m_controller;
    QList<QMetaObject::Connection> m_connections;
    bool m_darkMode = false;
    std::array<FlipTile *, FlipController::count> m_tiles {};
    FlipCurlLayer *m_curlLayer = nullptr;
    QHash<QQuickItem *, QImage> m_images;
    // The grab each page waits for; every unfinished grab is kept until it is ready, as the render
    // thread may still be working on a dropped one.
    QHash<QQuickItem *, QQuickItemGrabResult *> m_grabs;
    QHash<QQuickItemGrabResult *, QSharedPointer<QQuickItemGrabResult>> m_pendingGrabs;
    bool m_curling = false;

    // Pointer tracking: a press becomes a tap, a drag on the turn axis, or nothing (a drag across).
    enum class Gesture { none, pending, dragging, across };
    Gesture m_gesture = Gesture::none;
    QPointF m_pressLocal;
    QPointF m_lastGlobal;
    int m_touchId = -1;
    struct Sample {
        double time; // ms on the controller's clock
        double main;
    };
    QList<Sample> m_samples;
};
