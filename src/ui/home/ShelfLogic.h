#pragma once

#include "business/model/Feeds.h"
#include "business/model/Records.h"
#include "business/table/BookFetch.h"
#include "context/ContextSetting.h"
#include "ui/home/BookTabLogic.h"

#include <QString>
#include <QTimer>

#include <optional>

// The shelf tab: the books on the shelf of the current group that pass the filter, the maker's
// notices above them, the selection bar and the database repair offered for a hanging load.
class ShelfLogic : public BookTabLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home shelf")
    Q_PROPERTY(bool slowLoad READ slowLoad NOTIFY slowLoadChanged)
    // The notices' messages in one line, as the shelf shows them; empty: none.
    Q_PROPERTY(QString noticeLine READ noticeLine NOTIFY noticesChanged)
    // A number for QML, which has no 64-bit integer type.
    Q_PROPERTY(double groupId READ groupNumber NOTIFY groupChanged)
    Q_PROPERTY(QString groupName READ groupName NOTIFY groupChanged)
public:
    // The time after which a running load offers the repair.
    static inline ContextSetting<std::chrono::milliseconds> slowAfter { std::chrono::seconds(30) };
    // The notice feed; empty: the maker's.
    static inline ContextSetting<QString> noticesUrl { QString() };

    explicit ShelfLogic(HomeShelfLogic *parent);

    bool slowLoad() const { return m_slowLoad; }
    const std::optional<BookGroup> &group() const { return m_group; }
    void setGroup(std::optional<BookGroup> group);
    qint64 groupId() const { return m_group ? m_group->groupId : -1; }
    double groupNumber() const { return double(groupId()); }
    QString groupName() const { return m_group ? m_group->groupName : QString(); }
    const QList<DialogOptions> &notices() const { return m_notices; }
    QString noticeLine() const;

    // The ids of the groups the user hid.
    static QCoro::Task<std::vector<qint64>> hiddenGroups();

    QCoro::Task<void> loadNotices();
    Q_INVOKABLE void closeNotices();
    Q_INVOKABLE void onClickNotice(int index);

    Q_INVOKABLE void shareSelection();
    Q_INVOKABLE void exportSelection();
    Q_INVOKABLE void shiftOutSelection();
    Q_INVOKABLE void moveSelection();
    Q_INVOKABLE void toggleGroupShow();
    Q_INVOKABLE void removeCurrentGroup();
    Q_INVOKABLE void repair();

Q_SIGNALS:
    void slowLoadChanged();
    void noticesChanged();
    void groupChanged();

protected:
    QCoro::Task<std::vector<Book>> fetchBooks() override;
    QCoro::Task<std::optional<QStringList>> fetchUrls() override;
    void loadStarted() override;
    void loadEnded() override;
    void onReady() override;
    void onClose() override;

private:
    void setSlowLoad(bool on);
    // The query of the shelf: its group (or the groups not hidden), its filter and its order.
    QCoro::Task<BookFetch> shelfFetch();

    std::optional<BookGroup> m_group;
    QList<DialogOptions> m_notices;
    qint64 m_noticeShownAt = 0;
    bool m_slowLoad = false;
    QTimer m_slowTimer;
};

// The reading-history tab: the 100 books read last, on the shelf or not.
class RecordLogic : public BookTabLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home shelf")
    Q_PROPERTY(bool isShiftIn READ isShiftIn NOTIFY selectionChanged)
public:
    static constexpr qint64 kPageSize = 100;
    explicit RecordLogic(HomeShelfLogic *parent);

    // At least one selected book is off the shelf.
    bool isShiftIn() const;
    Q_INVOKABLE void shiftSelection();
    QCoro::Task<bool> removeBooks(std::vector<BookPtr> books) override;
    QCoro::Task<void> shift(BookPtr book, bool onShelf) override;

protected:
    QCoro::Task<std::vector<Book>> fetchBooks() override;
};
