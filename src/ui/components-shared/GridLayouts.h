#pragma once

#include <QMarginsF>
#include <QObject>
#include <QQmlEngine>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>

#include <optional>

#include <QQuickItem>

// A fixed-column-count grid layout.
struct GridSpec {
    int columns = 1;
    double mainAxisSpacing = 0;
    double crossAxisSpacing = 0;
    double childAspectRatio = 1; // width / height of a cell
    QVariantMap toMap() const;
};

// Grid layouts that adapt their column count to the window, and small layout helpers of the
// shared view parts. `screen` is the window's logical size.
class GridLayouts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Width / height strictly between 0.6 and 1.67.
    static bool isTabletLike(const QSizeF &screen);
    // 540 on tablet-like screens, else 360.
    static double referenceWidth(bool tabletLike) { return tabletLike ? 540.0 : 360.0; }

    struct GridOptions {
        QMarginsF padding;
        double crossAxisSpacing = 0;
        std::optional<QSizeF> customSize;
        bool hasLabel = true;
        double imageRatio = 0.66;
    };
    // Cover cards: `count` columns at the reference width.
    static GridSpec grid(const QSizeF &screen, int count, const GridOptions &options);

    struct ListOptions {
        std::optional<double> aspectRatio;
        double crossAxisSpacing = 16;
        std::optional<QSizeF> customSize;
        std::optional<bool> forcePhone;
        double itemHeight = 60;
        double mainAxisSpacing = 8;
        int numOfPhoneRow = 1;
        QMarginsF padding;
    };
    // List rows.
    static GridSpec list(const QSizeF &screen, const ListOptions &options);
    // Square cards.
    static GridSpec ratio(const QSizeF &screen, const QMarginsF &padding);
    // Anchor of the share sheet when no view is given.
    static QRectF defaultSharePositionOrigin(const QSizeF &screen);

    // QML forms; options are maps of the named values above (padding as left/top/right/bottom).
    Q_INVOKABLE QVariantMap gridSliverGridDelegateOf(
        const QSizeF &screen, int count, const QVariantMap &options = {}) const;
    Q_INVOKABLE QVariantMap listSliverGridDelegateOf(const QSizeF &screen, const QVariantMap &options = {}) const;
    Q_INVOKABLE QVariantMap ratioSliverGridDelegateOf(const QSizeF &screen, const QVariantMap &padding = {}) const;
    Q_INVOKABLE QRectF sharePositionOrigin(const QSizeF &screen) const { return defaultSharePositionOrigin(screen); }
    // The item's rectangle in screen coordinates; null when it is not shown in a window.
    Q_INVOKABLE QVariant rectOfWidgetKey(QQuickItem *item) const;
};
