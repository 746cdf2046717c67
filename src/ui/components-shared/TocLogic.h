#pragma once

#include "context/ContextSetting.h"
#include "models/Book.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QRectF>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

// The visible rows of a chapter list: plain chapters and volume rows (with their children
// while expanded), each 48 px high.
class TocModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by TocLogic")
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        ChapterIndexRole,
        LevelRole,
        VolumeRole,
        ExpandedRole,
        CurrentRole,
        ReadRole,
        StoredRole,
    };
    struct Row {
        std::shared_ptr<Chapter> chapter;
        bool volume = false;
        bool expanded = false;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(QList<Row> rows, QString currentUrl);
    // Replaces the rows after a volume folded or opened: the block of rows that came or went is
    // announced as such, so a view keeps its place and its current row (a reset otherwise).
    void fold(QList<Row> rows);
    void setCurrentUrl(const QString &url);
    const QList<Row> &rows() const { return m_rows; }
    // The row of the chapter with this index (a volume's too); -1 when it is not shown.
    int rowOfChapter(qint64 index) const;

private:
    QList<Row> m_rows;
    QString m_currentUrl;
};

// State of the chapter-list panel: the book's list filtered, ordered and folded into volumes,
// the current chapter and the scroll requests the view carries out.
class TocLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by its owner")
    Q_PROPERTY(TocModel *model READ model CONSTANT FINAL)
    Q_PROPERTY(int total READ total NOTIFY totalChanged FINAL)
    Q_PROPERTY(bool isPositive READ isPositive NOTIFY isPositiveChanged FINAL)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged FINAL)
    Q_PROPERTY(QRectF viewport READ viewport WRITE setViewport NOTIFY viewportChanged FINAL)
    Q_PROPERTY(double screenHeight READ screenHeight WRITE setScreenHeight NOTIFY viewportChanged FINAL)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshChanged FINAL)
    Q_PROPERTY(bool refreshFailed READ refreshFailed NOTIFY refreshChanged FINAL)
public:
    static constexpr double kRowHeight = 48;
    // How long a scroll request waits for the list to lay out.
    static inline ContextSetting<std::chrono::milliseconds> layoutDelay { std::chrono::milliseconds(300) };

    explicit TocLogic(QObject *parent = nullptr);

    void setBook(std::shared_ptr<Book> book);
    const std::shared_ptr<Book> &book() const { return m_book; }
    // The chapters shown: renumbered, filtered by title and in the chosen order.
    QList<std::shared_ptr<Chapter>> chapters() const;
    std::function<void(std::shared_ptr<Chapter>)> onChapter;
    std::shared_ptr<Chapter> current() const { return m_current; }
    // The expansion state of a volume row (expanded when first seen).
    bool isExpanded(const QString &url) const { return m_expanded.value(url, true); }
    bool hasVolumes() const { return !m_expanded.isEmpty(); }

    TocModel *model() { return &m_model; }
    int total() const { return m_total; }
    bool isPositive() const { return m_positive; }
    QString filterText() const { return m_filter; }
    void setFilterText(const QString &text);
    QRectF viewport() const { return m_viewport; }
    void setViewport(const QRectF &rect);
    double screenHeight() const { return m_screenHeight; }
    void setScreenHeight(double height);
    bool refreshing() const { return m_refreshing; }
    bool refreshFailed() const { return m_refreshFailed; }

    Q_INVOKABLE void toggleOrder();
    // A tap on a row chooses its chapter, a volume's too.
    Q_INVOKABLE void activateRow(int row);
    // A volume row's arrow: folds its children away or shows them. Other rows stay.
    Q_INVOKABLE void setRowExpanded(int row, bool expanded);
    void toChapter(std::shared_ptr<Chapter> chapter);
    void setExpanded(const QString &url, bool expanded);
    Q_INVOKABLE void scrollToCurrent();
    Q_INVOKABLE void scrollToIndex(int index);
    Q_INVOKABLE void scrollToFirst();
    Q_INVOKABLE void scrollToLast();
    // Pull to refresh: reloads the book's chapter list.
    Q_INVOKABLE void refresh();
    // Ends a refresh: the list is rebuilt after a success, kept after a failure.
    void finishRefresh(bool ok);
    void rebuild();

Q_SIGNALS:
    void totalChanged();
    void isPositiveChanged();
    void filterTextChanged();
    void viewportChanged();
    void refreshChanged();
    // The view moves its list at once to this offset.
    void jumpRequested(double offset);
    // The view scrolls until the row shows, at the top or in the middle.
    void rowRequested(int row, bool middle);

private:
    void runScroll();
    QList<TocModel::Row> buildRows();

    std::shared_ptr<Book> m_book;
    std::shared_ptr<Chapter> m_current;
    TocModel m_model;
    QHash<QString, bool> m_expanded;
    QString m_filter;
    bool m_positive = true;
    int m_total = 0;
    QRectF m_viewport;
    double m_screenHeight = 0;
    bool m_refreshing = false;
    bool m_refreshFailed = false;
    QTimer m_scrollTimer;
    int m_pendingIndex = -1;
};
