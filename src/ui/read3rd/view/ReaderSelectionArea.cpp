/*
 * Turns mouse input over the page turner into text selection, and maps points to character offsets
 * and back for the selection handles. Presses, moves and releases meant for the turner pass
 * through childMouseEventFilter first, where the m_press state decides whether the turner still
 * gets them or a selection takes over. A selection begins by holding still on a word or by
 * dragging across the turn axis, and from then on the moves extend it. The selection itself lives
 * in the controller's gesture part as a chapter URL plus offsets; its change signal comes back to
 * repaint(), which redraws the pages the old or new selection touches.
 */
#include "ui/read3rd/view/ReaderSelectionArea.h"

#include "ui/read3rd/ReaderTimers.h"

#include "business/prefs/PrefsRead.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

#include <array>
#include <cmath>

namespace {

// The slots nearest the page being read first: where pages overlap, the one on top wins.
constexpr std::array<int, 5> kSlotOrder { 0, 1, -1, 2, -2 };

// Gives 0 for a point inside the rectangle or on its edge, otherwise the straight distance to the
// nearest edge or corner. For a rectangle from (0, 0) to (100, 50) and the point (103, 54), dx is
// 3 and dy is 4, so the result is 5.
double distance(const QRectF &rect, QPointF point)
{
    const double dx = std::max({ rect.left() - point.x(), 0.0, point.x() - rect.right() });
    const double dy = std::max({ rect.top() - point.y(), 0.0, point.y() - rect.bottom() });
    return std::hypot(dx, dy);
}

// Collects columns depth first, skipping hidden subtrees, and does not look inside a column once
// found. The visibility of the starting item itself is left to the caller.
void columnsUnder(QQuickItem *item, QList<ReaderColumnItem *> &found)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (auto *column = qobject_cast<ReaderColumnItem *>(child))
            found << column;
        else
            columnsUnder(child, found);
    }
}

} // namespace

ReaderSelectionArea::ReaderSelectionArea(QQuickItem *parent)
    : QQuickItem(parent)
    , m_holdTimer(ReaderTimers::make([this] { holdElapsed(); }))
{
    // Without this flag Qt would not call childMouseEventFilter, and the page turner would take
    // the press before a selection could start.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
}

ReaderSelectionArea::~ReaderSelectionArea()
{
    // Cut here because QObject's own disconnecting comes after this class's members are gone, and
    // a controller signal must not reach a half-destroyed area.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
}

void ReaderSelectionArea::setScreen(ReaderScreen *screen)
{
    if (m_screen == screen)
        return;
    // Drops the signal links from the old screen to this area; the links to its controller are
    // held in m_connections and are replaced by watchMarks().
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (screen) {
        connect(screen, &ReaderScreen::logicChanged, this, &ReaderSelectionArea::watchMarks);
        connect(screen, &ReaderScreen::refreshed, this, [this] {
            Reader3rdLogic *l = logic();
            const int highlight = l && m_screen ? m_screen->highlightOf(l->curChapter()->url) : -1;
            const QString keyword = l ? l->search()->ftsKeyword() : QString();
            // The screen emits refreshed after each batch of input changes, whatever they were, so
            // the last highlight and search keyword are kept and the pages are renewed just when
            // one of these two differs.
            if (highlight == m_markedHighlight && keyword == m_markedKeyword)
                return;
            m_markedHighlight = highlight;
            m_markedKeyword = keyword;
            for (QQuickItem *view : pageViews())
                if (m_flipper)
                    m_flipper->renewPage(view);
        });
    }
    // A screen may arrive with its controller already set, in which case logicChanged would not
    // announce it; a null screen makes this call drop the old controller's links.
    watchMarks();
    Q_EMIT screenChanged();
}

void ReaderSelectionArea::setFlipper(Flipper *flipper)
{
    if (m_flipper == flipper)
        return;
    m_flipper = flipper;
    Q_EMIT flipperChanged();
}

Reader3rdLogic *ReaderSelectionArea::logic() const
{
    return m_screen ? m_screen->logic() : nullptr;
}

void ReaderSelectionArea::watchMarks()
{
    Reader3rdLogic *l = logic();
    if (l == m_logic)
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_logic = l;
    if (!l)
        return;
    // New tiles change which columns handle() can search, so selectionChanged is emitted for them
    // too, although the selected offsets stay the same.
    m_connections << connect(l->gestures(), &Read3rdGesture::selectionChanged, this, &ReaderSelectionArea::repaint)
                  << connect(&l->flip(), &FlipController::tilesChanged, this, &ReaderSelectionArea::selectionChanged);
}

bool ReaderSelectionArea::enabledNow() const
{
    return logic() && !PrefsReadLayout::disableMenu();
}

bool ReaderSelectionArea::active() const
{
    Reader3rdLogic *l = logic();
    return l && !l->gestures()->selection().isEmpty();
}

// Keeps the order of kSlotOrder and leaves out empty slots. hitAt() and handle() stop at their
// first match, so this order decides which page wins.
QList<QQuickItem *> ReaderSelectionArea::pageViews() const
{
    QList<QQuickItem *> views;
    Reader3rdLogic *l = logic();
    if (!l)
        return views;
    for (int slot : kSlotOrder)
        if (auto *view = qobject_cast<QQuickItem *>(l->flip().tileAt(slot)))
            views << view;
    return views;
}

QList<ReaderColumnItem *> ReaderSelectionArea::shownColumns() const
{
    QList<ReaderColumnItem *> columns;
    const QRectF bounds = boundingRect();
    for (QQuickItem *view : pageViews()) {
        if (!view->isVisible() || !view->parentItem() || !view->parentItem()->isVisible())
            continue;
        QList<ReaderColumnItem *> under;
        columnsUnder(view, under);
        for (ReaderColumnItem *column : std::as_const(under))
            if (column->page() && column->mapRectToItem(this, column->boundingRect()).intersects(bounds))
                columns << column;
    }
    return columns;
}

// Without a chapter URL the point must lie on a column. With one, columns of other chapters are
// skipped and the nearest remaining column is taken, so a drag into a margin still finds an
// offset. The result is also empty when the chosen column has no lines.
std::optional<ReaderSelectionArea::Hit> ReaderSelectionArea::hitAt(QPointF point, const QString &chapterUrl) const
{
    ReaderColumnItem *nearest = nullptr;
    double best = 0;
    for (ReaderColumnItem *column : shownColumns()) {
        if (!chapterUrl.isEmpty() && column->page()->chapterUrl() != chapterUrl)
            continue;
        const double d = distance(column->mapRectToItem(this, column->boundingRect()), point);
        // Columns come nearest slot first, so the first one containing the point belongs to the
        // page on top, and looking further could pick a page beneath it.
        if (d == 0) {
            nearest = column;
            break;
        }
        if (!chapterUrl.isEmpty() && (!nearest || d < best)) {
            nearest = column;
            best = d;
        }
    }
    if (!nearest)
        return std::nullopt;
    const std::optional<qsizetype> offset = nearest->offsetAt(nearest->mapFromItem(this, point));
    if (!offset)
        return std::nullopt;
    return Hit { nearest, *offset };
}

// Gives the caret rectangle of one selection end in this item's coordinates, or an empty one when
// no shown column holds that offset, for instance after turning to another page.
QRectF ReaderSelectionArea::handle(bool end) const
{
    Reader3rdLogic *l = logic();
    if (!l || l->gestures()->selection().isEmpty())
        return {};
    const Read3rdGesture::TextSelection &selection = l->gestures()->selection();
    const qsizetype offset = end ? selection.range().end : selection.range().start;
    for (ReaderColumnItem *column : shownColumns()) {
        if (column->page()->chapterUrl() != selection.chapterUrl)
            continue;
        const QRectF caret = column->caretAt(offset);
        // The end of a line is also the start of the next one: the start handle goes to the next.
        if (caret.isNull() || (!end && caret.x() >= column->width() - 1))
            continue;
        return column->mapRectToItem(this, caret);
    }
    return {};
}

// The start must lie on a column, while the end is matched to the nearest column of the same
// chapter, which keeps a selection within one chapter. On false the existing selection is
// untouched, and the filter leaves the drag to the turner.
bool ReaderSelectionArea::selectBetween(QPointF from, QPointF to)
{
    Reader3rdLogic *l = logic();
    const std::optional<Hit> anchor = l ? hitAt(from) : std::nullopt;
    if (!anchor)
        return false;
    const QString url = anchor->column->page()->chapterUrl();
    const std::optional<Hit> focus = hitAt(to, url);
    if (!focus)
        return false;
    l->gestures()->setSelection({ url, anchor->offset, focus->offset });
    return true;
}

void ReaderSelectionArea::moveHandle(bool end, QPointF point)
{
    Reader3rdLogic *l = logic();
    if (!l || l->gestures()->selection().isEmpty())
        return;
    const Read3rdGesture::TextSelection &selection = l->gestures()->selection();
    const std::optional<Hit> hit = hitAt(point, selection.chapterUrl);
    if (!hit)
        return;
    const TextRange range = selection.range();
    // The moved end may pass the other one: the selection then turns around it.
    l->gestures()->setSelection({ selection.chapterUrl, end ? range.start : range.end, hit->offset });
}

bool ReaderSelectionArea::onSelection(QPointF point) const
{
    Reader3rdLogic *l = logic();
    if (!l || l->gestures()->selection().isEmpty())
        return false;
    // No chapter is passed, so a point in the margin is no hit; nearest-column matching would make
    // clicks beside the text count as on the selection.
    const std::optional<Hit> hit = hitAt(point);
    if (!hit || hit->column->page()->chapterUrl() != l->gestures()->selection().chapterUrl)
        return false;
    const TextRange range = l->gestures()->selection().range();
    // A point past the middle of the last selected character still finds the end boundary.
    return hit->offset >= range.start && hit->offset <= range.end;
}

void ReaderSelectionArea::run(const QString &action)
{
    if (Reader3rdLogic *l = logic())
        l->gestures()->runSelectionAction(action);
}

void ReaderSelectionArea::clear()
{
    if (Reader3rdLogic *l = logic())
        l->gestures()->clearSelection();
}

void ReaderSelectionArea::copy()
{
    if (Reader3rdLogic *l = logic())
        l->gestures()->copySelection();
}

// Selects the word under a press that is still pending. When no word is found the press stays
// pending, so a later drag can still select or turn the page.
void ReaderSelectionArea::holdElapsed()
{
    Reader3rdLogic *l = logic();
    if (m_press != Press::pending || !l)
        return;
    const std::optional<Hit> hit = hitAt(m_pressAt);
    if (!hit)
        return;
    const Read3rdGesture::TextSelection word = l->gestures()->wordAt(hit->column->page()->chapterUrl(), hit->offset);
    if (word.isEmpty())
        return;
    m_press = Press::selecting;
    l->gestures()->setSelection(word);
}

// The anchor stays where the selection began, so dragging back past it selects in the other
// direction.
void ReaderSelectionArea::extendTo(QPointF point)
{
    Reader3rdLogic *l = logic();
    if (!l || l->gestures()->selection().isEmpty())
        return;
    const Read3rdGesture::TextSelection selection = l->gestures()->selection();
    if (const std::optional<Hit> hit = hitAt(point, selection.chapterUrl))
        l->gestures()->setSelection({ selection.chapterUrl, selection.anchor, hit->offset });
}

// Returning true keeps the event from the turner, false lets it through.
bool ReaderSelectionArea::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    // Only the page turner's input is looked at; the handles and the menu take their own.
    if (!m_flipper || (item != m_flipper && !m_flipper->isAncestorOf(item)) || !enabledNow())
        return false;
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The event's own position is relative to the child that was to receive it, so the scene
    // position is mapped to this item instead.
    const QPointF at = mapFromScene(mouse->scenePosition());
    Reader3rdLogic *l = logic();

    if (type == QEvent::MouseButtonPress) {
        m_holdTimer->stop();
        if (mouse->button() == Qt::RightButton) {
            m_press = Press::none;
            if (onSelection(at))
                Q_EMIT menuRequested(at);
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (active()) {
            // A click beside the selection only clears it.
            l->gestures()->clearSelection();
            m_press = Press::eaten;
            return true;
        }
        // The turner gets this press as well, since it may yet become a tap or a page turn.
        m_press = Press::pending;
        m_pressAt = at;
        m_holdTimer->start(QGuiApplication::styleHints()->mousePressAndHoldInterval(), false);
        return false;
    }

    if (type == QEvent::MouseMove) {
        if (m_press == Press::pending) {
            const QPointF moved = at - m_pressAt;
            const bool horizontal = l->flip().scrollDirection() == Qt::Horizontal;
            const double main = std::abs(horizontal ? moved.x() : moved.y());
            const double cross = std::abs(horizontal ? moved.y() : moved.x());
            const double slop = QGuiApplication::styleHints()->startDragDistance();
            // With horizontal turning and a drag distance of 10, a move of (3, 12) gives cross 12
            // and main 3 and tries to select; a move of (12, 3) fails here, ends the hold below
            // and is left to the turner.
            if (cross > slop && cross > main && selectBetween(m_pressAt, at)) {
                // A drag across the turn axis selects: the turner lets go of it.
                m_holdTimer->stop();
                m_press = Press::selecting;
                grabMouse();
                return true;
            }
            if (main > slop || cross > slop) {
                m_holdTimer->stop();
                m_press = Press::none;
            }
            return false;
        }
        if (m_press == Press::selecting) {
            // A selection begun by holding has not grabbed the mouse yet, so the first move does
            // it; grabbed moves then arrive in mouseMoveEvent().
            grabMouse();
            extendTo(at);
            return true;
        }
        return m_press == Press::eaten;
    }

    // Release.
    m_holdTimer->stop();
    // The state is reset before the answer is given. A release that ends a selection or a clearing
    // click is swallowed so the turner does not take it for a tap, while a pending one passes
    // through.
    const Press press = std::exchange(m_press, Press::none);
    return press == Press::selecting || press == Press::eaten;
}

void ReaderSelectionArea::mouseMoveEvent(QMouseEvent *event)
{
    if (m_press == Press::selecting)
        extendTo(event->position());
    event->accept();
}

void ReaderSelectionArea::mouseReleaseEvent(QMouseEvent *event)
{
    m_press = Press::none;
    event->accept();
}

void ReaderSelectionArea::mouseUngrabEvent()
{
    // When the grab is lost no release may follow, and a state left at selecting would let later
    // moves extend the selection.
    m_press = Press::none;
}

void ReaderSelectionArea::repaint(const Read3rdGesture::TextSelection &before)
{
    Reader3rdLogic *l = logic();
    if (!l)
        return;
    const Read3rdGesture::TextSelection &now = l->gestures()->selection();
    const auto touches = [](const Read3rdGesture::TextSelection &s, const ReaderPageData &page) {
        const TextRange r = s.range();
        // Both bounds are inclusive: for a page from 100 to 200, a selection of 200 to 250 counts,
        // and one of 201 to 250 does not.
        return !s.isEmpty() && s.chapterUrl == page.chUrl && r.start <= page.end && r.end >= page.start;
    };
    for (QQuickItem *view : pageViews()) {
        ReaderPageTile *tile = Reader3rdLogic::tileOf(view);
        // Pages of the old selection are included because their marks have to be erased, even
        // where the new selection does not reach.
        if (!tile || (!touches(before, tile->page()) && !touches(now, tile->page())))
            continue;
        QList<ReaderColumnItem *> columns;
        columnsUnder(view, columns);
        for (ReaderColumnItem *column : std::as_const(columns))
            column->update();
        if (m_flipper)
            m_flipper->renewPage(view);
    }
    Q_EMIT selectionChanged();
}
