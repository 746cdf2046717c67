/*
 * Works out how many columns fit a window and what shape the cells take, and answers as a GridSpec
 * that the QML forms flatten into a map. Each preset measures one cell at a reference width of 360
 * or 540, chosen by the window's shape, then counts how many such cells the real width holds. The
 * QML forms turn loose option maps into the typed structs and call the static presets, so C++ and
 * QML callers share one calculation. The object keeps no state. Degenerate input ends as one
 * column or a ratio of 1 rather than as an error.
 */
#include "ui/components-shared/GridLayouts.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kGap = 8.0;

// Rounds down so that cells grow to fill the row rather than shrink. A division by zero upstream
// arrives here as infinity or NaN and becomes one column, as does anything below 1.
int columnsOf(double value)
{
    if (!std::isfinite(value))
        return 1;
    return std::max(1, int(std::floor(value)));
}

// Keeps a zero, negative or non-finite ratio, such as one from an item height of 0, out of the
// layout.
double positiveOr1(double ratio)
{
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

// A side missing from the map reads as 0, so an empty map means no padding.
QMarginsF paddingOf(const QVariantMap &map)
{
    return { map.value(QStringLiteral("left")).toDouble(), map.value(QStringLiteral("top")).toDouble(),
        map.value(QStringLiteral("right")).toDouble(), map.value(QStringLiteral("bottom")).toDouble() };
}

// An unset value stays none, which makes the presets fall back to the window's width.
std::optional<QSizeF> sizeOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    const QSizeF s = v.toSizeF();
    return s;
}
} // namespace

QVariantMap GridSpec::toMap() const
{
    return { { QStringLiteral("columns"), columns }, { QStringLiteral("mainAxisSpacing"), mainAxisSpacing },
        { QStringLiteral("crossAxisSpacing"), crossAxisSpacing },
        { QStringLiteral("childAspectRatio"), childAspectRatio } };
}

bool GridLayouts::isTabletLike(const QSizeF &screen)
{
    if (screen.height() <= 0)
        return false;
    const double r = screen.width() / screen.height();
    return r > 0.6 && r < 1.67;
}

GridSpec GridLayouts::grid(const QSizeF &screen, int count, const GridOptions &o)
{
    const double width = o.customSize ? o.customSize->width() : screen.width();
    const double sides = o.padding.left() + o.padding.right();
    const double reference = referenceWidth(isTabletLike(screen));
    // A row of n cells has n - 1 gaps, so one gap is added to the width and each cell is counted
    // with its own. For 3 columns on a 360 reference without padding this gives 368 / 3 = 122.67;
    // an 800 by 400 window then holds 808 / 122.67 = 6.58, so 6 columns.
    const double referenceCell = (reference - sides + kGap) / std::max(count, 1);
    const int columns = columnsOf((width - sides + kGap) / referenceCell);
    const double cell = (width - sides - (columns - 1) * kGap) / columns;
    // Cell height is the image's height plus 48 for a label. With a cell 126.67 wide and an image
    // ratio of 0.66 that is 191.92 + 48, a ratio of about 0.53.
    const double ratio = cell / (cell / o.imageRatio + (o.hasLabel ? 48.0 : 0.0));
    return { columns, kGap, o.crossAxisSpacing, positiveOr1(ratio) };
}

GridSpec GridLayouts::list(const QSizeF &screen, const ListOptions &o)
{
    // A set forcePhone overrides the window's shape both ways: true takes the 360 reference, false
    // the 540 one.
    const bool tablet = o.forcePhone ? !*o.forcePhone : isTabletLike(screen);
    const double width = o.customSize ? o.customSize->width() : screen.width();
    const int columns = columnsOf(width * o.numOfPhoneRow / referenceWidth(tablet));
    double ratio;
    // A given ratio wins and itemHeight is then ignored. Otherwise the ratio is chosen so that a
    // row comes out itemHeight tall at the computed cell width.
    if (o.aspectRatio)
        ratio = *o.aspectRatio;
    else
        ratio = (width - o.padding.left() - o.padding.right() - (columns - 1) * o.crossAxisSpacing) / columns
            / o.itemHeight;
    return { columns, o.mainAxisSpacing, o.crossAxisSpacing, positiveOr1(ratio) };
}

GridSpec GridLayouts::ratio(const QSizeF &screen, const QMarginsF &padding)
{
    const double sides = padding.left() + padding.right();
    const double reference = referenceWidth(isTabletLike(screen));
    // Four columns at the reference width: without padding a 360 reference gives cells of 92 with
    // their gap, so a phone-shaped window 800 wide holds 808 / 92, or 8.
    const int columns = columnsOf((screen.width() - sides + kGap) / ((reference - sides + kGap) / 4.0));
    return { columns, kGap, 16.0, 1.0 };
}

QRectF GridLayouts::defaultSharePositionOrigin(const QSizeF &screen)
{
    // An 80 by 40 box centred across the window, its top 100 above the bottom edge: (160, 700) for
    // a 400 by 800 window.
    return { screen.width() / 2 - 40, screen.height() - 100, 80, 40 };
}

QVariantMap GridLayouts::gridSliverGridDelegateOf(const QSizeF &screen, int count, const QVariantMap &options) const
{
    GridOptions o;
    o.padding = paddingOf(options.value(QStringLiteral("padding")).toMap());
    o.crossAxisSpacing = options.value(QStringLiteral("crossAxisSpacing"), 0.0).toDouble();
    o.customSize = sizeOf(options.value(QStringLiteral("customSize")));
    o.hasLabel = options.value(QStringLiteral("hasLabel"), true).toBool();
    o.imageRatio = options.value(QStringLiteral("imageRatio"), 0.66).toDouble();
    return grid(screen, count, o).toMap();
}

QVariantMap GridLayouts::listSliverGridDelegateOf(const QSizeF &screen, const QVariantMap &options) const
{
    ListOptions o;
    // Tested with contains, since a default value could not tell an absent ratio from a given one.
    if (options.contains(QStringLiteral("aspectRatio")))
        o.aspectRatio = options.value(QStringLiteral("aspectRatio")).toDouble();
    o.crossAxisSpacing = options.value(QStringLiteral("crossAxisSpacing"), 16.0).toDouble();
    o.customSize = sizeOf(options.value(QStringLiteral("customSize")));
    if (options.contains(QStringLiteral("forcePhone")))
        o.forcePhone = options.value(QStringLiteral("forcePhone")).toBool();
    o.itemHeight = options.value(QStringLiteral("itemHeight"), 60.0).toDouble();
    o.mainAxisSpacing = options.value(QStringLiteral("mainAxisSpacing"), 8.0).toDouble();
    o.numOfPhoneRow = options.value(QStringLiteral("numOfPhoneRow"), 1).toInt();
    o.padding = paddingOf(options.value(QStringLiteral("padding")).toMap());
    return list(screen, o).toMap();
}

QVariantMap GridLayouts::ratioSliverGridDelegateOf(const QSizeF &screen, const QVariantMap &padding) const
{
    return ratio(screen, paddingOf(padding)).toMap();
}

QVariant GridLayouts::rectOfWidgetKey(QQuickItem *item) const
{
    if (!item || !item->window() || !item->isVisible())
        return {};
    // Only the origin is mapped to the screen; the size is the item's own, so a scale on the item
    // does not show in it.
    const QPointF origin = item->mapToGlobal(QPointF(0, 0));
    return QRectF(origin, QSizeF(item->width(), item->height()));
}
