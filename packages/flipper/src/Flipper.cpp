/*
 * Draws the five slots of a page-turn controller and feeds mouse, touch, wheel and key input to
 * it. Pointer events pass through one gesture state that separates taps, drags along the turn axis
 * and movement across it. Changes of controller, size or page images end in sync(), which puts
 * page views into tiles, places them for the current mode and, in simulation mode, chooses between
 * the live page and a curl drawn from a grabbed image. Grabs arrive later and call sync() again.
 * The curl is drawn as scene-graph triangles, or with QPainter under the software renderer.
 */
#include "Flipper.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGOpaqueTextureMaterial>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QSGTextureMaterial>
#include <QSGVertexColorMaterial>
#include <QSet>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Below this finger speed (pixels per second) a drag ends without a fling; above the cap it is cut.
constexpr double kMinFlingVelocity = 50;
constexpr double kMaxFlingVelocity = 8000;
// Finger samples older than this (ms) no longer count toward the fling speed.
constexpr double kVelocityWindowMs = 100;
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
    // Another tile may have adopted the page since, so it is released only while it is still a
    // child of this one.
    if (m_page && m_page->parentItem() == this)
        m_page->setParentItem(nullptr);
    m_page = page;
    // This sets the visual parent only; the QObject ownership of the page is left as it was.
    if (page)
        page->setParentItem(this);
}

void FlipTile::place(QSizeF size, QPointF offset, double opacity)
{
    // The tile may last have been an erase window, so the clip is reset. Offsets are fractions of
    // the page: -0.25 at a width of 800 puts the tile at x = -200.
    setClip(false);
    setPosition(QPointF(offset.x() * size.width(), offset.y() * size.height()));
    setSize(size);
    setOpacity(opacity);
    if (m_page) {
        m_page->setPosition(QPointF(0, 0));
        m_page->setSize(size);
    }
}

// Shows a cut-out of the page without moving its content: the tile goes to the window's corner and
// the page goes back by the same amount. A window from (0, 300) puts the tile at y = 300 and the
// page at y = -300 inside it.
void FlipTile::window(QSizeF size, const QRectF &window)
{
    // A rectangle without a positive width and height becomes the null one, so no negative size
    // reaches setSize() and the opacity below hides the tile.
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

FlipCurlPainting::FlipCurlPainting(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setOpaquePainting(false);
    setFillColor(Qt::transparent);
    setAntialiasing(true);
}

void FlipCurlPainting::show(const std::optional<SimulationCurl> &curl, const QImage &page, QColor back)
{
    // Outside the lifted region and the shadows along it the frame is the page as before.
    constexpr double kShadowReach = 8;
    const QRectF whole(QPointF(0, 0), size());
    QRectF shown;
    if (curl)
        shown
            = curl->region().boundingRect().adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach) & whole;
    // The old frame may stand outside the curl only if image, back colour, size, turning order and
    // whole-page state are all unchanged. cacheKey() compares the identity of the image, not its
    // pixels.
    const bool samePage = m_curl && curl && m_page.cacheKey() == page.cacheKey() && m_back == back
        && m_curl->size() == curl->size() && m_curl->turningOrder() == curl->turningOrder()
        && m_curl->wholePage() == curl->wholePage();
    // The area the curl has just left must be repainted too: m_shown from x = 300 to 500 and shown
    // from 280 to 480 give 280 to 500.
    const QRectF changed = samePage ? (m_shown | shown) : whole;
    m_curl = curl;
    m_page = page;
    m_back = back;
    m_shown = shown;
    update(changed.toAlignedRect());
}

void FlipCurlPainting::paint(QPainter *painter)
{
    if (!m_curl)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    paintSimulationFrame(*painter, *m_curl, m_page, m_back);
}

namespace {

// setVertices() copies mesh vertices byte for byte into the geometry, so the two layouts must
// agree, in field order as well as in size.
static_assert(sizeof(CurlMesh::Vertex) == sizeof(QSGGeometry::ColoredPoint2D));

QSGGeometryNode *colouredNode()
{
    auto *node = new QSGGeometryNode;
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    node->setMaterial(new QSGVertexColorMaterial);
    // With these flags the node deletes its geometry and material itself.
    node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
    return node;
}

void setVertices(QSGGeometryNode *node, const std::vector<CurlMesh::Vertex> &vertices)
{
    QSGGeometry *geometry = node->geometry();
    // An empty list still allocates zero vertices, which removes the triangles of the last frame.
    geometry->allocate(int(vertices.size()));
    if (!vertices.empty())
        std::memcpy(geometry->vertexData(), vertices.data(), vertices.size() * sizeof(CurlMesh::Vertex));
    // The scene graph does not notice writes into vertex data; without the mark the old triangles
    // would stay on screen.
    node->markDirty(QSGNode::DirtyGeometry);
}

// Stops at the first pixel that is not fully opaque. The conversion gives four bytes per pixel, so
// a line can be read as QRgb. The scan is paid once per texture made, not per frame.
bool opaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return true;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

// The curl's nodes in drawing order: the layings beneath the turning page, the page under its
// clip, the layings above. The textures of the last few page images are kept, so a page becomes a
// texture once however often it curls.
class CurlNode : public QSGNode
{
public:
    CurlNode()
        : m_below(colouredNode())
        , m_page(new QSGGeometryNode)
        , m_above(colouredNode())
    {
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        m_page->setGeometry(geometry);
        // No material exists yet; the one update() sets later is owned through the same flag.
        m_page->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
        // The page joins between the layings once it has a texture.
        appendChildNode(m_below);
        appendChildNode(m_above);
    }

    // Nodes in the tree are deleted by their parent. Until the first texture arrives the page node
    // has no parent and must be deleted here.
    ~CurlNode() override
    {
        if (!m_page->parent())
            delete m_page;
    }

    void update(const CurlMesh &mesh, QSizeF size, const QImage &image, QQuickWindow *window)
    {
        setVertices(m_below, mesh.below);
        setVertices(m_above, mesh.above);
        const Texture *texture = textureOf(image, window);
        QSGGeometry *geometry = m_page->geometry();
        // Without a texture or a page area the page geometry is emptied and only the layings are
        // drawn; this also keeps the divisions by the size below from meeting zero.
        const bool drawn = texture && size.width() > 0 && size.height() > 0;
        geometry->allocate(drawn ? int(mesh.page.size()) : 0);
        if (drawn) {
            // An opaque page is drawn without blending. QSGTextureMaterial derives from the opaque
            // class, so one pointer serves both, but a change between them needs a new object.
            if (!m_material || m_materialOpaque != texture->opaque) {
                m_material = texture->opaque ? new QSGOpaqueTextureMaterial : new QSGTextureMaterial;
                m_material->setTexture(texture->texture.get());
                m_materialOpaque = texture->opaque;
                // Because of OwnsMaterial this deletes the previous material.
                m_page->setMaterial(m_material);
                if (!m_page->parent())
                    insertChildNodeAfter(m_page, m_below);
            }
            if (m_material->texture() != texture->texture.get()) {
                m_material->setTexture(texture->texture.get());
                m_page->markDirty(QSGNode::DirtyMaterial);
            }
            // The turning page lies flat at its place: an image of the page's own pixel size maps
            // texel to pixel, and the nearest texel is the exact colour at a fraction of the cost.
            const QSGTexture::Filtering filtering
                = texture->texture->textureSize() == (size * window->effectiveDevicePixelRatio()).toSize()
                ? QSGTexture::Nearest
                : QSGTexture::Linear;
            // A 400 by 600 page at a ratio of 1.5 counts as exact with a 600 by 900 texture; other
            // sizes are scaled and need Linear.
            if (m_material->filtering() != filtering) {
                m_material->setFiltering(filtering);
                m_page->markDirty(QSGNode::DirtyMaterial);
            }
            QSGGeometry::TexturedPoint2D *points = geometry->vertexDataAsTexturedPoint2D();
            for (size_t i = 0; i < mesh.page.size(); ++i) {
                const QPointF p = mesh.page[i];
                // Texture coordinates are the position as a fraction of the page: (200, 150) on
                // 800 by 600 gives (0.25, 0.25).
                points[i].set(float(p.x()), float(p.y()), float(p.x() / size.width()), float(p.y() / size.height()));
            }
        }
        m_page->markDirty(QSGNode::DirtyGeometry);
    }

private:
    struct Texture {
        qint64 key = 0;
        std::unique_ptr<QSGTexture> texture;
        bool opaque = true;
        quint64 used = 0;
    };
    static constexpr size_t kKept = 3;

    // Finds the texture by the image's cache key or makes it; null for a null image, no window or
    // a failed creation. The returned pointer leads into the vector and holds only until the next
    // call, which may erase or move entries. The QSGTexture itself lives on the heap, so the
    // material's pointer to it survives such a move.
    const Texture *textureOf(const QImage &image, QQuickWindow *window)
    {
        if (image.isNull() || !window)
            return nullptr;
        // A counter of calls, not a time: of entries last used at 4, 7 and 5, the one at 4 goes
        // first.
        ++m_clock;
        for (Texture &t : m_textures) {
            if (t.key == image.cacheKey()) {
                t.used = m_clock;
                return &t;
            }
        }
        // Made before anything is evicted, so a failure leaves the kept textures as they are.
        std::unique_ptr<QSGTexture> made(window->createTextureFromImage(image));
        if (!made)
            return nullptr;
        made->setFiltering(QSGTexture::Linear);
        if (m_textures.size() >= kKept) {
            // The least recently used goes; the material points at the one to be shown next.
            auto oldest = std::min_element(m_textures.begin(), m_textures.end(),
                [](const Texture &a, const Texture &b) { return a.used < b.used; });
            if (m_material && m_material->texture() == oldest->texture.get())
                m_material->setTexture(nullptr);
            m_textures.erase(oldest);
        }
        m_textures.push_back({ image.cacheKey(), std::move(made), opaque(image), m_clock });
        return &m_textures.back();
    }

    QSGGeometryNode *m_below;
    QSGGeometryNode *m_page;
    QSGGeometryNode *m_above;
    // Owned by m_page, which deletes it on replacement or with itself.
    QSGOpaqueTextureMaterial *m_material = nullptr;
    bool m_materialOpaque = true;
    std::vector<Texture> m_textures;
    quint64 m_clock = 0;
};

} // namespace

FlipCurlLayer::FlipCurlLayer(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag updatePaintNode() is not called.
    setFlag(ItemHasContents, true);
}

// Without a window the answer is no for the time being, so show() asks again on each call until
// the painting child exists.
bool FlipCurlLayer::softwareRenderer() const
{
    const QSGRendererInterface *renderer = window() ? window()->rendererInterface() : nullptr;
    return renderer && renderer->graphicsApi() == QSGRendererInterface::Software;
}

// Once the software renderer has been met, the QPainter child takes over for good, since that
// renderer does not draw custom geometry nodes. Otherwise the curl becomes a mesh here and nodes
// in updatePaintNode().
void FlipCurlLayer::show(std::optional<SimulationCurl> curl, QImage page, QColor back)
{
    if (!m_painting && softwareRenderer()) {
        m_painting = new FlipCurlPainting(this);
        m_painting->setSize(size());
        // With the mesh gone, the requested update lets updatePaintNode() delete a node left from
        // before the switch.
        m_mesh.reset();
        update();
    }
    if (m_painting) {
        m_painting->show(curl, page, back);
        return;
    }
    if (curl) {
        if (!m_mesh)
            m_mesh.emplace();
        m_mesh->update(*curl, back);
    } else {
        m_mesh.reset();
    }
    m_pageSize = curl ? curl->size() : QSizeF();
    m_page = std::move(page);
    update();
}

void FlipCurlLayer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_painting)
        m_painting->setSize(newGeometry.size());
}

// With a threaded render loop this runs on the render thread while the GUI thread is blocked, so
// the members can be read without a lock; they must not be touched from the node at other times.
// Deleting the old node also frees its kept textures.
QSGNode *FlipCurlLayer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (m_painting || !m_mesh) {
        delete old;
        return nullptr;
    }
    // Only this method creates the node, so the cast holds.
    auto *node = old ? static_cast<CurlNode *>(old) : new CurlNode;
    node->update(*m_mesh, m_pageSize, m_page, window());
    return node;
}

Flipper::Flipper(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    setActiveFocusOnTab(true);
    // Tiles are moved past the edges during a turn and must not show outside the view.
    setClip(true);
    for (auto &tile : m_tiles)
        tile = new FlipTile(this);
    m_curlLayer = new FlipCurlLayer(this);
    // Tiles take their slot's order as z, and the curl has to lie above them.
    m_curlLayer->setZ(100);
    m_curlLayer->setVisible(false);
}

Flipper::~Flipper()
{
    // The connections go first, so no controller signal starts sync() while the tiles are being
    // emptied.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    // The page views belong to the controller's owner: hand them back unparented.
    for (FlipTile *tile : m_tiles)
        tile->setPage(nullptr);
    // The render thread finishes a grab whose frame has begun while this thread goes on, and
    // calls into its result until it reports back: the results outlive the turner till then.
    for (QSharedPointer<QQuickItemGrabResult> &grab : m_pendingGrabs) {
        QQuickItemGrabResult *result = grab.data();
        // Takes the strong reference out of the map and frees itself one event-loop turn after
        // ready; dropping it inside the signal would delete the sender while it is emitting.
        auto *kept = new QSharedPointer<QQuickItemGrabResult>(std::move(grab));
        connect(
            result, &QQuickItemGrabResult::ready, result, [kept] { QTimer::singleShot(0, [kept] { delete kept; }); },
            Qt::SingleShotConnection);
    }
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
        // Of the five styles only that of slot 2 (endSlot 3 minus 1) leads to sync(), which reads
        // all five. One round of publications thus causes one pass, but a publication to another
        // slot alone redraws nothing from here.
        m_connections << connect(controller, &FlipController::changed, this, &Flipper::sync)
                      << connect(controller, &FlipController::tilesChanged, this, &Flipper::sync)
                      << connect(
                             controller->style(FlipController::endSlot - 1), &FlipStyle::changed, this, &Flipper::sync)
                      << connect(controller, &FlipController::focusRequested, this, [this] { forceActiveFocus(); })
                      << connect(controller, &FlipController::tileSet, this,
                             [this](QObject *view) { renewPage(qobject_cast<QQuickItem *>(view)); })
                      << connect(controller, &FlipController::refreshed, this, &Flipper::renewAll)
                      << connect(controller, &QObject::destroyed, this, &Flipper::sync);
        // A view not laid out yet has no size to report; geometryChange() passes it on later.
        if (width() > 0 || height() > 0)
            controller->setSize(size());
    }
    renewAll();
    Q_EMIT controllerChanged();
}

// The flag itself only picks the colour of the curling page's back. Grabbed images are kept, so
// pages that change their look with it must be renewed through the controller.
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
    // A mere move changes neither the layout nor the images.
    if (newGeometry.size() == oldGeometry.size())
        return;
    m_curlLayer->setSize(newGeometry.size());
    if (m_controller)
        m_controller->setSize(newGeometry.size());
    // The images were grabbed at the old size and would be scaled, so all are taken anew.
    renewAll();
}

void Flipper::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // grabPage() does nothing without a window, so the images must be asked for again when one
    // arrives; its pixel ratio may differ as well.
    if (change == ItemSceneChange && value.window)
        renewAll();
}

FlipTile *Flipper::tileOfSlot(int slot) const
{
    // Slots -2 to 2 map to indices 0 to 4; others give null.
    if (slot < FlipController::firstSlot || slot >= FlipController::endSlot)
        return nullptr;
    return m_tiles[slot - FlipController::firstSlot];
}

bool Flipper::hasPageImage(QQuickItem *page) const
{
    return m_images.contains(page);
}

// The key differs after each new grab, so a caller can tell a renewed image from the old one; 0
// means none is held.
qint64 Flipper::pageImageKey(QQuickItem *page) const
{
    const auto it = m_images.constFind(page);
    return it == m_images.cend() ? 0 : it->cacheKey();
}

void Flipper::renewPage(QQuickItem *page)
{
    if (!page)
        return;
    m_images.remove(page);
    // This disowns a grab under way: its handler finds no matching entry and drops the outdated
    // picture, while m_pendingGrabs keeps the result alive until it reports. sync() then asks for
    // a new one if the mode needs it.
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
    // At most one valid grab runs per page; sync() may ask again on every pass.
    if (!page || !window() || width() <= 0 || height() <= 0 || m_grabs.contains(page))
        return;
    const qreal ratio = window()->effectiveDevicePixelRatio();
    // The target is in device pixels: 400 by 600 at a ratio of 1.5 asks for 600 by 900, the size
    // CurlNode::update() needs for nearest filtering.
    QSharedPointer<QQuickItemGrabResult> grab = page->grabToImage((size() * ratio).toSize());
    if (!grab)
        return;
    QQuickItemGrabResult *result = grab.data();
    // Two maps with two tasks: m_grabs names the result that counts for a page, m_pendingGrabs
    // owns each result until it is ready.
    m_grabs.insert(page, result);
    m_pendingGrabs.insert(result, grab);
    QPointer<QQuickItem> guard(page);
    // The handler must not hold the result: the result owns the connection, and a strong reference
    // from it would keep both alive for good.
    connect(result, &QQuickItemGrabResult::ready, this, [this, guard, result] {
        // Released once this event is over, not inside the result's own signal.
        QTimer::singleShot(0, this, [done = m_pendingGrabs.take(result)] {});
        QQuickItem *page = guard.data();
        // A grab dropped or replaced in the meantime no longer counts.
        if (!page || m_grabs.value(page) != result)
            return;
        m_grabs.remove(page);
        m_images.insert(page, result->image());
        // With the image at hand, this pass can replace the flat page by the curl in the middle of
        // a turn.
        sync();
    });
}

// Rebuilds the picture from the controller's present state instead of applying single changes, so
// callers need not say what changed. The order matters: views are assigned to tiles first, then
// images are pruned, then tiles are placed and missing grabs requested.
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
        // An empty slot, or an object that is no QQuickItem, gives null and leaves its tile empty.
        auto *page = qobject_cast<QQuickItem *>(c.tileAt(slot));
        // One view cannot stand in two slots.
        if (page && !current.contains(page)) {
            // Slots are visited from -2 upward, so a view found twice stays in the lower slot.
            wanted[slot - FlipController::firstSlot] = page;
            current.insert(page);
        }
    }
    // Detach first, so a view moving between tiles is never taken from its new tile.
    for (int i = 0; i < FlipController::count; ++i) {
        // A view going from slot 1 to slot 0 leaves tile 3 in this loop and enters tile 2 in the
        // next.
        if (m_tiles[i]->page() != wanted[i])
            m_tiles[i]->setPage(nullptr);
    }
    for (int i = 0; i < FlipController::count; ++i)
        m_tiles[i]->setPage(wanted[i]);
    // Images and grabs of views that left the slots go, deleted views' included (their keys are
    // only compared, never followed).
    m_images.removeIf([&current](const auto &it) { return !current.contains(it.key()); });
    m_grabs.removeIf([&current](const auto &it) { return !current.contains(it.key()); });

    const FlipMode mode = c.mode();
    std::optional<SimulationCurl> curl;
    if (mode == FlipMode::simulation)
        curl.emplace(c.style(0)->value(), pageSize);
    // The comparison is exact: at position 3.0 with index 3 the pages lie flat, at 3.001 the curl
    // is in play.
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
            // Orders are compared with that of the turning page. If it is 1, a page of order 2 is
            // hidden, one of order 0 lies flat beneath, and the page of order 1 gives way to the
            // curl layer.
            const int turning = curl->turningOrder();
            // Hidden slots keep their views rendered (opacity 0, not invisible) so they can be grabbed.
            if (data.order > turning) {
                tile->place(pageSize, {}, 0);
            } else if (data.order < turning || atRest || curl->wholePage()) {
                tile->place(pageSize, {}, 1);
            } else if (!tile->page() || m_images.contains(tile->page())) {
                // The curl layer draws this page from its image, so the live view is hidden. An
                // empty slot curls too, with a null image, for which the scene-graph path draws
                // only the layings.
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
            // Only orders -1, 0 and 1 take part in the fade; pages further off stay hidden
            // whatever their opacity says.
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
            // Slot 0 is the page being read, slot -1 the one before it. If the loop above has
            // already asked for a grab, grabPage() ignores the second request.
            QQuickItem *page = tileOfSlot(slot)->page();
            if (page && !m_images.contains(page))
                grabPage(page);
        }
    }
    m_curling = curling;
    // Hiding does not clear the layer: it keeps its last curl until the next show().
    m_curlLayer->setVisible(curling);
    if (curling) {
        const std::optional<QColor> back = m_darkMode ? c.rearDarkColor() : c.rearColor();
        // An unset rear colour is handed on as an invalid QColor.
        m_curlLayer->show(std::move(curl), turningImage, back.value_or(QColor()));
    }
}

void Flipper::pointerDown(QPointF local, QPointF global)
{
    // A press during a drag means its end was not seen; the cancel closes it before a new gesture
    // begins.
    if (m_gesture == Gesture::dragging && m_controller)
        m_controller->onDragCancel();
    m_gesture = Gesture::pending;
    m_pressLocal = local;
    m_lastGlobal = global;
    m_samples.clear();
    forceActiveFocus(Qt::MouseFocusReason);
}

// A gesture stays pending until it passes the drag distance, then becomes a drag or counts as
// across. With a distance of 10 on a horizontal axis, a movement of (12, 5) starts a drag, while
// (5, 12) and (12, 14) are across.
void Flipper::pointerMove(QPointF local, QPointF global)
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
            // The samples start afresh here, so the way covered before recognition adds nothing to
            // the fling speed.
            m_samples = { { m_controller->clock().now(), mainOf(global) } };
            m_controller->onDragStart({ local, global });
        } else if (std::abs(crossOf(moved)) > slop) {
            // This holds until the release: such a gesture yields neither a drag nor a tap.
            m_gesture = Gesture::across;
        }
        return;
    }
    // Global coordinates keep the movement right even if the item itself moves under the finger.
    const double delta = mainOf(global) - mainOf(m_lastGlobal);
    m_lastGlobal = global;
    m_samples.append({ m_controller->clock().now(), mainOf(global) });
    // Samples at 0, 40 and 130 ms lose the first, as 130 is more than the window of 100; 90 stays.
    // Two are always kept, so a speed can still be formed after a pause.
    while (m_samples.size() > 2 && m_samples.constLast().time - m_samples.constFirst().time > kVelocityWindowMs)
        m_samples.removeFirst();
    m_controller->onDragUpdate({ local, global }, delta);
}

// The mean speed over the kept samples: 60 pixels in 80 ms give 750 per second, while 2 pixels in
// 100 ms give 20, which is below the minimum and counts as 0.
double Flipper::velocity() const
{
    if (m_samples.size() < 2)
        return 0;
    const Sample &first = m_samples.constFirst();
    const Sample &last = m_samples.constLast();
    // Samples with the same time count as 1 ms apart, which avoids a division by zero; 30 pixels
    // would then give 30000, cut to 8000.
    const double seconds = std::max(1.0, last.time - first.time) / 1000.0;
    double v = (last.main - first.main) / seconds;
    if (std::abs(v) < kMinFlingVelocity)
        return 0;
    return std::clamp(v, -kMaxFlingVelocity, kMaxFlingVelocity);
}

void Flipper::pointerUp(QPointF local, QPointF global)
{
    // The state is reset before the controller is called, so the ungrab that follows a normal
    // release finds no gesture and cancels nothing.
    const Gesture gesture = std::exchange(m_gesture, Gesture::none);
    if (!m_controller)
        return;
    if (gesture == Gesture::dragging) {
        const bool horizontal = m_controller->scrollDirection() == Qt::Horizontal;
        // The release point counts as a sample, so resting before lifting slows the fling: 100
        // pixels within 50 ms, lifted at 500 ms without moving, give 200 per second instead of
        // 2000.
        m_samples.append({ m_controller->clock().now(), horizontal ? global.x() : global.y() });
        m_controller->onDragEnd({ local, global }, velocity());
    } else if (gesture == Gesture::pending) {
        // Still pending means the finger hardly moved; it is a tap however long the press lasted.
        m_controller->handleTapUp({ local, global });
    }
}

// Only a running drag is reported; a pending tap is dropped silently.
void Flipper::pointerCancel()
{
    const Gesture gesture = std::exchange(m_gesture, Gesture::none);
    if (gesture == Gesture::dragging && m_controller)
        m_controller->onDragCancel();
}

void Flipper::mousePressEvent(QMouseEvent *event)
{
    pointerDown(event->position(), event->globalPosition());
    // An unaccepted press would bring this item neither moves nor the release.
    event->accept();
}

void Flipper::mouseMoveEvent(QMouseEvent *event)
{
    pointerMove(event->position(), event->globalPosition());
    event->accept();
}

void Flipper::mouseReleaseEvent(QMouseEvent *event)
{
    pointerUp(event->position(), event->globalPosition());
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
        // The first finger down is followed until it lifts. Others are ignored, and one still down
        // afterwards counts only after a new press.
        if (m_touchId == -1 && point.state() == QEventPoint::Pressed) {
            m_touchId = point.id();
            pointerDown(point.position(), point.globalPosition());
        } else if (point.id() == m_touchId && point.state() == QEventPoint::Updated) {
            pointerMove(point.position(), point.globalPosition());
        } else if (point.id() == m_touchId && point.state() == QEventPoint::Released) {
            m_touchId = -1;
            pointerUp(point.position(), point.globalPosition());
        }
    }
    // A cancelled sequence need not report the finger as released, so its id is cleared here;
    // otherwise no later press would be taken.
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
    // Without a pixel delta the angle is used: one notch of -120 units at 3 lines gives 1 * 3 * 20
    // = 60 pixels toward the next page.
    if (delta == 0)
        delta = -event->angleDelta().y() / 120.0 * QGuiApplication::styleHints()->wheelScrollLines() * kWheelLinePixels;
    m_controller->handlePointerSignal(delta);
    event->accept();
}

// True during a timed turn or while the position animates. Auto-reading does not count as a turn,
// even if it moves the position.
bool Flipper::turning() const
{
    return m_controller && !m_controller->isAutoReading()
        && (m_controller->turning() || m_controller->pageController().isAnimating());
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
    // Accepted whether or not the controller uses the key, so parent items do not see it.
    event->accept();
}
