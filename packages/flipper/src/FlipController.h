#pragma once

#include "FlipClock.h"
#include "FlipModels.h"
#include "InfinityPageController.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// A tap on the page view.
struct FlipTap {
    QPointF position; // in the view
    QPointF globalPosition;
};

// A key event of the page view.
struct FlipKey {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool pressed = true; // false for a release
    bool autoRepeat = false;
};

// A point of a drag, in the view and on the screen.
struct FlipPoint {
    QPointF local;
    QPointF global;
};

// The drawing data of one slot; every publication notifies its listeners.
class FlipStyle : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    const FlipData &value() const { return m_value; }
    void publish(const FlipData &value);

Q_SIGNALS:
    void changed();

private:
    FlipData m_value;
};

// The state and turn logic of the page-turn engine: five page slots around slot 0 (the page
// being read) on an endless paging position. The owner fills the slots, flips `canPrev` /
// `canNext` and hears of settled turns; a Flipper view draws it and feeds it input.
class FlipController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A FlipController is made by its owner in C++.")

public:
    struct Callbacks {
        std::function<void()> onPageChanged;
        std::function<void()> onSizeChanged;
        std::function<void(bool)> onScrollingChanged;
        std::function<void(const FlipTap &)> onTapUp;
        std::function<void(const FlipKey &)> onKeyEvent;
        // Optional: offered each wheel step first (`delta` as for handlePointerSignal); true
        // when the owner took it, and the turner does nothing.
        std::function<bool(double)> onWheel;
    };

    static constexpr int count = 5;
    static constexpr int half = count / 2;
    static constexpr int firstSlot = -half;
    static constexpr int endSlot = count - half; // exclusive
    static constexpr int kTurnMs = 300;
    static constexpr int kDirectTurnMs = 1;
    static constexpr int kWheelMs = 100;
    static constexpr int kAutoDelayMs = 100;
    static constexpr int kAutoTickMs = 100;

    FlipController(FlipMode mode, Callbacks callbacks, bool reverse = false, bool vertical = false,
        std::shared_ptr<FlipClock> clock = {}, QObject *parent = nullptr);
    ~FlipController() override;

    // For the owner
    QObject *tileAt(int slot) const;
    void setTileAt(int slot, QObject *view);
    void next();
    void prev();
    // Onto the page in slot 1 or -1 at once, whatever the mode, the page change reported before
    // the call returns: a jump (to a chosen chapter or mark) is no page turn, and the reader
    // waits for no animation or timer.
    void jumpNext();
    void jumpPrev();
    // Re-reads mode and flags, recomputes every style; after the next frame `index` follows the
    // position without a page-change report.
    void refresh();
    // Answers (after 100 ms) whether auto-reading started: only in scroll mode unreversed, or in
    // erase mode vertical and reversed.
    void startAutoReading(std::function<void(bool)> started = {});
    void stopAutoReading();
    void endScrolling();
    bool isAutoReading() const;
    void dispose();
    // Asks the view to take the keyboard focus.
    void requestFocus();

    FlipMode mode() const { return m_mode; }
    void setMode(FlipMode mode) { m_mode = mode; }
    bool vertical() const { return m_vertical; }
    void setVertical(bool vertical) { m_vertical = vertical; }
    bool reverse() const { return m_reverse; }
    void setReverse(bool reverse) { m_reverse = reverse; }
    int autoSpeed() const { return m_autoSpeed; }
    void setAutoSpeed(int speed);
    std::optional<bool> canPrev() const { return m_canPrev; }
    void setCanPrev(std::optional<bool> can) { m_canPrev = can; }
    std::optional<bool> canNext() const { return m_canNext; }
    void setCanNext(std::optional<bool> can) { m_canNext = can; }
    std::optional<QColor> rearColor() const { return m_rearColor; }
    void setRearColor(std::optional<QColor> color);
    std::optional<QColor> rearDarkColor() const { return m_rearDarkColor; }
    void setRearDarkColor(std::optional<QColor> color);
    bool locked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    bool scrolling() const { return m_scrolling; }
    QSizeF size() const { return m_size; }
    double minor() const { return m_minor; }
    double releaseMajor() const { return m_releaseMajor; }
    bool recentering() const { return m_recentering; }
    int index() const { return m_index; }
    double startY() const { return m_startY; }
    bool dragging() const { return m_dragging; }
    QPointF dragStart() const { return m_dragStart; }
    bool turning() const { return m_turnTimer->isActive(); }
    InfinityPageController &pageController() { return *m_position; }
    const InfinityPageController &pageController() const { return *m_position; }
    FlipStyle *style(int slot) const;
    FlipClock &clock() const { return *m_clock; }

    // For the view
    void setSize(QSizeF size);
    Qt::Orientation scrollDirection() const;
    // +1, or -1 when reversed outside simulation mode.
    int sign() const;
    // The position, in pages (0 before the page size is known).
    double majorOffset() const;
    // Recomputes every slot's style from the position and `minor` (the view does so when it
    // rebuilds).
    void recomputeStyles();
    // Whether the slot's content takes part in text selection and other input.
    bool slotSelectable(int slot) const;
    void handleTapUp(const FlipTap &tap);
    void handleKey(const FlipKey &key);
    // A wheel step: `delta` in pixels, positive toward the next page.
    void handlePointerSignal(double delta);
    void onDragStart(const FlipPoint &point);
    // `delta` is the finger's movement along the turn axis since the last update.
    void onDragUpdate(const FlipPoint &point, double delta);
    // `velocity`: the finger's speed along the turn axis in pixels per second.
    void onDragEnd(const FlipPoint &point, std::optional<double> velocity);
    void onDragCancel();

    // The position handler, public so tests can reach every numeric case.
    void changeTo(const FlipDew &dew, bool force = false);

Q_SIGNALS:
    // The view rebuilds: styles, tile list and axis.
    void changed();
    // The slots were refilled or renumbered: the view places the page views again.
    void tilesChanged();
    void focusRequested();
    // A slot was given a page view (new, or the same with new content).
    void tileSet(QObject *view);
    // The owner asked for a refresh: every page view may have changed.
    void refreshed();

private:
    int ringKey(int slot) const;
    void turn(bool forward);
    void jump(bool forward);
    bool canPrevPage() const;
    bool canNextPage() const;
    double extentOf(QSizeF size) const;
    void applyAxis();
    void onOffsetChanged();
    void changeIndex(bool force);
    void calculateAndSetStyle(const FlipDew &dew);
    double calculateMinor(const QPointF &local) const;
    void onScrollNotification(bool started);
    void autoTick();

    std::shared_ptr<FlipClock> m_clock;
    Callbacks m_callbacks;
    std::array<FlipStyle *, count> m_styles {};
    std::array<QPointer<QObject>, count> m_tiles;
    FlipMode m_mode;
    bool m_vertical;
    bool m_reverse;
    int m_autoSpeed = 4;
    std::optional<bool> m_canPrev;
    std::optional<bool> m_canNext;
    std::optional<QColor> m_rearColor;
    std::optional<QColor> m_rearDarkColor;
    bool m_locked = false;
    bool m_scrolling = false;
    QSizeF m_size;
    double m_minor = 0;
    double m_releaseMajor = 0;
    bool m_recentering = false;
    int m_index = 0;
    bool m_dragging = false;
    QPointF m_dragStart;
    double m_startY = 0;
    std::unique_ptr<InfinityPageController> m_position;
    std::unique_ptr<FlipTimer> m_turnTimer;
    std::unique_ptr<FlipTimer> m_autoTimer;
    std::unique_ptr<FlipTimer> m_autoDelay;
    std::unique_ptr<FlipTimer> m_refreshTimer;
    std::function<void(bool)> m_autoStarted;
    bool m_disposed = false;
};
