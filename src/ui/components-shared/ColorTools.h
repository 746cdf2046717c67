#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

// The colour picker's sums: presets, palette shades, check-mark contrast, the preset grid's
// columns and the conversions between RGB, HSV, HSL and hex text.
class ColorTools : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList presets READ presetList CONSTANT)
    Q_PROPERTY(QVariantList palette READ paletteList CONSTANT)
public:
    static ColorTools *create(QQmlEngine *, QJSEngine *) { return new ColorTools; }

    // The primary shade of each material colour, and black.
    static const QList<QColor> &presets();
    // Ten shades (light to dark) of each preset but black.
    static QList<QList<QColor>> palette();
    QVariantList presetList() const;
    QVariantList paletteList() const;

    // Perceived brightness: sqrt(0.299 r² + 0.587 g² + 0.114 b²), rounded.
    Q_INVOKABLE static int brightness(const QColor &color);
    Q_INVOKABLE static QColor checkColor(const QColor &color);
    Q_INVOKABLE static int presetColumns(double width);
    Q_INVOKABLE static bool sameColor(const QColor &a, const QColor &b) { return a.rgba() == b.rgba(); }
    // Hue in degrees (0 to 360), saturation, value and alpha from 0 to 1.
    Q_INVOKABLE static QColor fromHsv(double hue, double saturation, double value, double alpha = 1);
    // "#AARRGGBB" when not opaque, else "#RRGGBB".
    Q_INVOKABLE static QString hexOf(const QColor &color);
    // "#RGB", "#RRGGBB" or "#AARRGGBB", with or without "#"; invalid otherwise.
    Q_INVOKABLE static QColor parseHex(const QString &text);
    // "R G B", "H° S% V%" and "H° S% L%" lines of the colour.
    Q_INVOKABLE static QStringList describe(const QColor &color);
};
