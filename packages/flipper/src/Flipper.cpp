#include "Flipper.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSet>
#include <QStyleHints>

#include <cmath>

namespace {

// Below this finger speed (pixels per second) a drag ends without a fling; above the cap it is cut.
constexpr double kMinFlingVelocity = 50;
constexpr double kMaxFlingVelocity = 8000;
// Finger samples older than this (ms) no longer count toward the fling speed.
constexpr quint64 kVelocityWindowMs = 100;
// Pixels one wheel line moves the page in scroll mode.
constexpr double kWheelLinePixels = 20;

} // namespace

FlipTile::FlipTile(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void FlipTile::setPage(QQuickItem *page)
{
    if (m_page == page)
        return;
    if (m_page && m_page->parentItem() == this)
        m_page->setParentItem(nullptr);
    m_page = page;
    if (page)
        page->setParentItem(this);
}

void FlipTile::place(QSizeF size, QPointF offset, double opacity)
{
    setClip(false);
    setPosition(QPointF(offset.x() * size.width(), offset.y() * size.height()));
    setSize(size);
    setOpacity(opacity);
    if (m_page) {
        m_page->setPosition(QPointF(0, 0));
        m_page->setSize(size);
    }
}

void FlipTile::window(QSizeF size, const QRectF &window)
{
    const QRectF shown = window.isValid() ? window : QRectF();
    setClip(true);
    setPosition(shown.topLeft());
    setSize(shown.size());
    setOpacity(shown.isEmpty() ? 0 : 1);
    if (m_page) {
        m_page->setPosition(-shown.topLeft());
        m_page->setSize(size);
    }
}

FlipCurlLayer::FlipCurlLayer(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setOpaquePainting(false);
    setFillColor(Qt::transparent);
    setAntialiasing(true);
}

void FlipCurlLayer::show(std::optional<SimulationCurl> curl, QImage page, QColor back)
{
    m_curl = std::move(curl);
    m_page = std::move(page);
    m_back = back;
    update();
}

void FlipCurlLayer::paint(QPainter *painter)
{
    if (!m_curl)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    paintSimulationFrame(*painter, *m_curl, m_page, m_back);
}

Flipper::Flipper(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    setActiveFocusOnTab(true);
    setClip(true);
    for (auto &tile : m_tiles)
        tile = new FlipTile(this);
    m_curlLayer = new FlipCurlLayer(this);
    m_curlLayer->setZ(100);
    m_curlLayer->setVisible(false);
}

Flipper::~Flipper()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    // The page views belong to the controller's owner: hand them back unparented.
    for (FlipTile *tile : m_tiles)
        tile->setPage(nullptr);
}

void Flipper::setController(FlipController *controller)
{
    if (m_controller == controller)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_controller = controller;
    if (controller) {
        m_connections << connect(controller, &FlipController::changed, this, &Flipper::sync)
                      << connect(controller, &FlipController::tilesChanged, this, &Flipper::sync)
                      << connect(
                             controller->style(FlipController::endSlot - 1), &FlipStyle::changed, this, &Flipper::sync)
                      << connect(controller, &FlipController::focusRequested, this, [this] { forceActiveFocus(); })
                      << connect(controller, &FlipController::tileSet, this,
                             [this](QObject *view) { renewPage(qobject_cast<QQuickItem *>(view)); })
                      << connect(controller, &FlipController::refreshed, this, &Flipper::renewAll)
                      << connect(controller, &QObject::destroyed, this, &Flipper::sync);
        if (width() > 0 || height() > 0)
            controller->setSize(size());
    }
    renewAll();
    Q_EMIT controllerChanged();
}

void Flipper::setDarkMode(bool dark)
{
    if (m_darkMode == dark)
        return;
    m_darkMode = dark;
    sync();
    Q_EMIT darkModeChanged();
}

void Flipper::componentComplete()
{
    QQuickItem::componentComplete();
    setFocus(true);
}

void Flipper::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size())
        return;
    m_curlLayer->setSize(newGeometry.size());
    if (m_controller)
        m_controller->setSize(newGeometry.size());
    renewAll();
}

void Flipper::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && value.window)
        renewAll();
}

FlipTile *Flipper::tileOfSlot(int slot) const
{
    if (slot < FlipController::firstSlot || slot >= FlipController::endSlot)
        return nullptr;
    return m_tiles[slot - FlipController::firstSlot];
}

bool Flipper::hasPageImage(QQuickItem *page) const
{
    return m_images.contains(page);
}

void Flipper::renewPage(QQuickItem *page)
{
    if (!page)
        return;
    m_images.remove(page);
    m_grabs.remove(page);
    sync();
}

void Flipper::renewAll()
{
    m_images.clear();
    m_grabs.clear();
    sync();
}

void Flipper::grabPage(QQuickItem *page)
{
    if (!page || !window() || width() <= 0 || height() <= 0 || m_grabs.contains(page))
        return;
    const qreal ratio = window()->effectiveDevicePixelRatio();
    QSharedPointer<QQuickItemGrabResult> grab = page->grabToImage((size() * ratio).toSize());
    if (!grab)
        return;
    m_grabs.insert(page, grab);
    QPointer<QQuickItem> guard(page);
    connect(grab.data(), &QQuickItemGrabResult::ready, this, [this, guard, grab] {
        QQuickItem *page = guard.data();
        // A grab dropped or replaced in the meantime no longer counts.
        if (!page || m_grabs.value(page) != grab)
            return;
        m_grabs.remove(page);
        m_images.insert(page, grab->image());
        sync();
    });
}

void Flipper::sync()
{
    if (!m_controller) {
        for (FlipTile *tile : m_tiles)
            tile->setPage(nullptr);
        m_curlLayer->setVisible(false);
        m_curling = false;
        return;
    }
    FlipController &c = *m_controller;
    const QSizeF pageSize = size();

    // Place each slot's page view in its tile; views that left the slots are handed back.
    std::array<QQuickItem *, FlipController::count> wanted {};
    QSet<QQuickItem *> current;
    for (int slot = FlipController::firstSlot; slot < FlipController::endSlot; ++slot) {
        auto *page = qobject_cast<QQuickItem *>(c.tileAt(slot));
        // One view cannot stand in two slots.
        if (page && !current.contains(page)) {
            wanted[slot - FlipController::firstSlot] = page;
            current.insert(page);
        }
    }
    // Detach first, so a view moving between tiles is never taken from its new tile.
    for (int i = 0; i < FlipController::count; ++i) {
        if (m_tiles[i]->page() != wanted[i])
            m_tiles[i]->setPage(nullptr);
    }
    for (int i = 0; i < FlipController::count; ++i)
        m_tiles[i]->setPage(wanted[i]);
    for (const QPointer<QQuickItem> &page : std::as_const(m_adopted)) {
        if (page && !current.contains(page)) {
            m_images.remove(page);
            m_grabs.remove(page);
        }
    }
    m_adopted.clear();
    for (QQuickItem *page : std::as_const(current))
        m_adopted << page;

    const FlipMode mode = c.mode();
    std::optional<SimulationCurl> curl;
    if (mode == FlipMode::simulation)
        curl.emplace(c.style(0)->value(), pageSize);
    const bool atRest = c.majorOffset() == c.index();
    bool curling = false;
    QImage turningImage;
    for (int slot = FlipController::firstSlot; slot < FlipController::endSlot; ++slot) {
        FlipTile *tile = tileOfSlot(slot);
        const FlipData &data = c.style(slot)->value();
        tile->setZ(data.order);
        tile->setEnabled(c.slotSelectable(slot));
        switch (mode) {
        case FlipMode::simulation: {
            const int turning = curl->turningOrder();
            // Hidden slots keep their views rendered (opacity 0, not invisible) so they can be grabbed.
            if (data.order > turning) {
                tile->place(pageSize, {}, 0);
            } else if (data.order < turning || atRest || curl->wholePage()) {
                tile->place(pageSize, {}, 1);
            } else if (!tile->page() || m_images.contains(tile->page())) {
                tile->place(pageSize, {}, 0);
                curling = true;
                if (tile->page())
                    turningImage = m_images.value(tile->page());
            } else {
                // No image yet: show the page flat until its grab arrives.
                tile->place(pageSize, {}, 1);
                grabPage(tile->page());
            }
            break;
        }
        case FlipMode::erase:
            tile->window(pageSize, EraseClipPath::rect(data, pageSize));
            break;
        case FlipMode::fade:
            tile->place(pageSize, {}, std::abs(data.order) > 1 ? 0 : data.opacity);
            break;
        case FlipMode::cover:
        case FlipMode::pan:
        case FlipMode::scroll:
        case FlipMode::direct:
            tile->place(pageSize, QPointF(data.left, data.top), 1);
            break;
        }
    }
    if (mode == FlipMode::simulation) {
        // The pages that can curl next are rendered ahead of the turn.
        for (int slot : { 0, -1 }) {
            QQuickItem *page = tileOfSlot(slot)->page();
            if (page && !m_images.contains(page))
                grabPage(page);
        }
    }
    m_curling = curling;
    m_curlLayer->setVisible(curling);
    if (curling) {
        const std::optional<QColor> back = m_darkMode ? c.rearDarkColor() : c.rearColor();
        m_curlLayer->show(std::move(curl), turningImage, back.value_or(QColor()));
    }
}

void Flipper::pointerDown(QPointF local, QPointF global, quint64 time)
{
    if (m_gesture == Gesture::dragging && m_controller)
        m_controller->onDragCancel();
    m_gesture = Gesture::pending;
    m_pressLocal = local;
    m_lastGlobal = global;
    m_samples.clear();
    Q_UNUSED(time);
    forceActiveFocus(Qt::MouseFocusReason);
}

void Flipper::pointerMove(QPointF local, QPointF global, quint64 time)
{
    if (!m_controller || m_gesture == Gesture::none || m_gesture == Gesture::across)
        return;
    const bool horizontal = m_controller->scrollDirection() == Qt::Horizontal;
    auto mainOf = [horizontal](QPointF p) { return horizontal ? p.x() : p.y(); };
    auto crossOf = [horizontal](QPointF p) { return horizontal ? p.y() : p.x(); };
    if (m_gesture == Gesture::pending) {
        const QPointF moved = local - m_pressLocal;
        const double slop = QGuiApplication::styleHints()->startDragDistance();
        if (std::abs(mainOf(moved)) > slop && std::abs(mainOf(moved)) >= std::abs(crossOf(moved))) {
            // Only drags along the turn axis are taken; the drag starts where it was recognised.
            m_gesture = Gesture::dragging;
            m_lastGlobal = global;
            m_samples = { { time, mainOf(global) } };
            m_controller->onDragStart({ local, global });
        } else if (std::abs(crossOf(moved)) > slop) {
            m_gesture = Gesture::across;
        }
        return;
    }
    const double delta = mainOf(global) - mainOf(m_lastGlobal);
    m_lastGlobal = global;
    m_samples.append({ time, mainOf(global) });
    while (m_samples.size() > 2 && m_samples.constLast().time - m_samples.constFirst().time > kVelocityWindowMs)
        m_samples.removeFirst();
    m_controller->onDragUpdate({ local, global }, delta);
}

double Flipper::velocity() const
{
    if (m_samples.size() < 2)
        return 0;
    const Sample &first = m_samples.constFirst();
    const Sample &last = m_samples.constLast();
    const double seconds = std::max<quint64>(1, last.time - first.time) / 1000.0;
    double v = (last.main - first.main) / seconds;
    if (std::abs(v) < kMinFlingVelocity)
        return 0;
    return std::clamp(v, -kMaxFlingVelocity, kMaxFlingVelocity);
}

void Flipper::pointerUp(QPointF local, QPointF global, quint64 time)
{
    const Gesture gesture = std::exchange(m_gesture, Gesture::none);
    if (!m_controller)
        return;
    if (gesture == Gesture::dragging) {
        const bool horizontal = m_controller->scrollDirection() == Qt::Horizontal;
        m_samples.append({ time, horizontal ? global.x() : global.y() });
        m_controller->onDragEnd({ local, global }, velocity());
    } else if (gesture == Gesture::pending) {
        m_controller->handleTapUp({ local, global });
    }
}

void Flipper::pointerCancel()
{
    const Gesture gesture = std::exchange(m_gesture, Gesture::none);
    if (gesture == Gesture::dragging && m_controller)
        m_controller->onDragCancel();
}

void Flipper::mousePressEvent(QMouseEvent *event)
{
    pointerDown(event->position(), event->globalPosition(), event->timestamp());
    event->accept();
}

void Flipper::mouseMoveEvent(QMouseEvent *event)
{
    pointerMove(event->position(), event->globalPosition(), event->timestamp());
    event->accept();
}

void Flipper::mouseReleaseEvent(QMouseEvent *event)
{
    pointerUp(event->position(), event->globalPosition(), event->timestamp());
    event->accept();
}

void Flipper::mouseUngrabEvent()
{
    pointerCancel();
}

void Flipper::touchEvent(QTouchEvent *event)
{
    const QList<QEventPoint> &points = event->points();
    for (const QEventPoint &point : points) {
        if (m_touchId == -1 && point.state() == QEventPoint::Pressed) {
            m_touchId = point.id();
            pointerDown(point.position(), point.globalPosition(), event->timestamp());
        } else if (point.id() == m_touchId && point.state() == QEventPoint::Updated) {
            pointerMove(point.position(), point.globalPosition(), event->timestamp());
        } else if (point.id() == m_touchId && point.state() == QEventPoint::Released) {
            m_touchId = -1;
            pointerUp(point.position(), point.globalPosition(), event->timestamp());
        }
    }
    if (event->type() == QEvent::TouchCancel) {
        m_touchId = -1;
        pointerCancel();
    }
    event->accept();
}

void Flipper::touchUngrabEvent()
{
    m_touchId = -1;
    pointerCancel();
}

void Flipper::wheelEvent(QWheelEvent *event)
{
    if (!m_controller) {
        event->ignore();
        return;
    }
    // Positive toward the next page (wheel turned toward the user).
    double delta = -event->pixelDelta().y();
    if (delta == 0)
        delta = -event->angleDelta().y() / 120.0 * QGuiApplication::styleHints()->wheelScrollLines() * kWheelLinePixels;
    m_controller->handlePointerSignal(delta);
    event->accept();
}

void Flipper::keyPressEvent(QKeyEvent *event)
{
    forwardKey(event, true);
}

void Flipper::keyReleaseEvent(QKeyEvent *event)
{
    forwardKey(event, false);
}

void Flipper::forwardKey(QKeyEvent *event, bool pressed)
{
    if (!m_controller) {
        event->ignore();
        return;
    }
    m_controller->handleKey({ event->key(), event->modifiers(), event->text(), pressed, event->isAutoRepeat() });
    event->accept();
}
