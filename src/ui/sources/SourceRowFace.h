#pragma once

#include <QColor>
#include <QGlyphRun>
#include <QList>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What a book-source row shows, painted as one picture: the letter icon with its health tag, the
// name with its group tag over the URL, the discovery mark and signal dot over the switch, and
// the more glyph. A list scrolls thousands of rows: one picture per row keeps a frame to one
// copy per row, where separate items gave the renderer a dozen pieces per row to sort out.
// The picture is painted again only when a value changes; pointer input stays with the QML row,
// which places its hit areas on `switchRect` and `moreRect`. Those follow the size, the insets and
// the more glyph only (`areasChanged`): a row given another source lays out no text for them.
class SourceRowFace : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name MEMBER m_name NOTIFY faceChanged)
    Q_PROPERTY(QString group MEMBER m_group NOTIFY faceChanged)
    Q_PROPERTY(QString url MEMBER m_url NOTIFY faceChanged)
    Q_PROPERTY(QString healthText MEMBER m_healthText NOTIFY faceChanged)
    Q_PROPERTY(QColor healthColor MEMBER m_healthColor NOTIFY faceChanged)
    Q_PROPERTY(QColor signalColor MEMBER m_signalColor NOTIFY faceChanged)
    Q_PROPERTY(bool exploreUsable MEMBER m_exploreUsable NOTIFY faceChanged)
    // The switch's state.
    Q_PROPERTY(bool on MEMBER m_on NOTIFY faceChanged)
    Q_PROPERTY(bool showIcon MEMBER m_showIcon NOTIFY faceChanged)
    Q_PROPERTY(bool showHealth MEMBER m_showHealth NOTIFY faceChanged)
    Q_PROPERTY(bool showMore READ showMore WRITE setShowMore NOTIFY areasChanged)
    // Room kept free at the left (a check box) and at the right (a delete button).
    Q_PROPERTY(qreal leftInset READ leftInset WRITE setLeftInset NOTIFY areasChanged)
    Q_PROPERTY(qreal rightInset READ rightInset WRITE setRightInset NOTIFY areasChanged)
    Q_PROPERTY(QColor textColor MEMBER m_textColor NOTIFY faceChanged)
    Q_PROPERTY(QColor subtleColor MEMBER m_subtleColor NOTIFY faceChanged)
    Q_PROPERTY(QColor tagColor MEMBER m_tagColor NOTIFY faceChanged)
    Q_PROPERTY(QColor trackOnColor MEMBER m_trackOnColor NOTIFY faceChanged)
    Q_PROPERTY(QColor trackOffColor MEMBER m_trackOffColor NOTIFY faceChanged)
    Q_PROPERTY(QColor handleOnColor MEMBER m_handleOnColor NOTIFY faceChanged)
    Q_PROPERTY(QColor handleOffColor MEMBER m_handleOffColor NOTIFY faceChanged)
    Q_PROPERTY(QRectF switchRect READ switchRect NOTIFY areasChanged)
    Q_PROPERTY(QRectF moreRect READ moreRect NOTIFY areasChanged)

public:
    static constexpr double kIcon = 40;
    static constexpr double kGap = 8;
    static constexpr double kMarksWidth = 30;
    static constexpr double kSwitchHeight = 24;
    static constexpr double kMore = 48;
    static constexpr double kTagTextMax = 100;

    explicit SourceRowFace(QQuickItem *parent = nullptr);

    bool showMore() const { return m_showMore; }
    void setShowMore(bool showMore);
    qreal leftInset() const { return m_leftInset; }
    void setLeftInset(qreal inset);
    qreal rightInset() const { return m_rightInset; }
    void setRightInset(qreal inset);

    QRectF switchRect() const;
    QRectF moreRect() const;
    // The name as drawn: elided to the room its group tag leaves.
    QString shownName() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void faceChanged();
    // The size, an inset or the more glyph changed: the hit areas moved.
    void areasChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
public:
    // A line of text shaped once: its glyphs placed from the line's top left corner, and its size.
    struct Text {
        QString text;
        QList<QGlyphRun> runs;
        double width = 0;
        double ascent = 0;
        double descent = 0;
    };

private:
    struct Layout {
        QRectF icon;
        QRectF marks; // the discovery mark's line and the switch under it
        QRectF texts;
        Text name;
        const Text *group = nullptr;
    };
    // Where the icon, the texts and the marks lie: no text is measured.
    Layout frames() const;
    // The frames with the name and group tag fitted into the texts' room.
    Layout layout() const;

    QString m_name;
    QString m_group;
    QString m_url;
    QString m_healthText;
    QColor m_healthColor = Qt::transparent;
    QColor m_signalColor = Qt::transparent;
    bool m_exploreUsable = false;
    bool m_on = false;
    bool m_showIcon = true;
    bool m_showHealth = false;
    bool m_showMore = false;
    qreal m_leftInset = kGap;
    qreal m_rightInset = 4;
    QColor m_textColor = Qt::black;
    QColor m_subtleColor = Qt::gray;
    QColor m_tagColor = Qt::blue;
    QColor m_trackOnColor = Qt::blue;
    QColor m_trackOffColor = Qt::gray;
    QColor m_handleOnColor = Qt::blue;
    QColor m_handleOffColor = Qt::white;
};
