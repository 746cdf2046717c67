#pragma once

#include "business/model/Records.h"
#include "event/Event.h"
#include "router/ScreenController.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QQmlEngine>
#include <QUrl>
#include <QVariant>

#include <limits>
#include <memory>
#include <vector>

class GroupLogic;

// The groups a page shows, one row per group.
class GroupListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by GroupLogic")
public:
    enum Role {
        GroupIdRole = Qt::UserRole + 1,
        NameRole,
        CountRole,
        CountTextRole,
        CoverSourceRole,
        CollageRole,
        ShownRole,
        EditingRole,
        IsDefaultRole,
        MenuItemsRole,
    };
    explicit GroupListModel(GroupLogic *logic);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class GroupLogic;
    GroupLogic *m_logic;
};

// The book groups as a grid to manage and to pick from: the all-books and ungrouped
// pseudo-groups first, then the stored ones. A tap picks a group (`finished` with its id).
class GroupLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showHidden READ showHidden NOTIFY showHiddenChanged)
    Q_PROPERTY(GroupListModel *model READ model CONSTANT)
    Q_PROPERTY(qint64 defaultGroupId READ defaultGroupId NOTIFY defaultGroupIdChanged)

public:
    // The id of a group added on the page and not yet named: below 1, never a stored id.
    static constexpr qint64 kPlaceholderId = std::numeric_limits<qint64>::min() + 2;

    explicit GroupLogic(QObject *parent = nullptr);
    ~GroupLogic() override;

    bool showHidden() const { return m_showHidden; }
    GroupListModel *model() const { return m_model; }
    qint64 defaultGroupId() const;

    // Every group, the pseudo-groups and any placeholder included.
    const std::vector<BookGroup> &groups() const { return m_groups; }
    // What the grid shows: the hidden groups while they are asked for, else the shown ones.
    std::vector<const BookGroup *> elements() const;
    const BookGroup *elementAt(int row) const;

    // Serialised: a reload asked for while one runs starts after it.
    QCoro::Task<void> reloadGroups();
    // The group menu of the element at `row`; "group_menu_submitName" carries the typed name.
    QCoro::Task<void> action(int row, QString key, QString text = {});

    Q_INVOKABLE void onTapGroup(int row);
    Q_INVOKABLE void onTapAdd();
    Q_INVOKABLE void onAppBarAction(const QString &key);
    Q_INVOKABLE void onAction(int row, const QString &key, const QString &text = {});
    // Copies the picture `file` into the image folder and makes it the cover of the group at
    // `row`; false (nothing stored) when it is not a readable image or cannot be copied.
    QCoro::Task<bool> setCover(int row, QUrl file);
    Q_INVOKABLE void chooseCover(int row, const QUrl &file);
    // Ends the renaming of that row without a change (a tap or long press on it).
    Q_INVOKABLE void stopEditing(int row);
    // For a page that goes without a pick.
    Q_INVOKABLE void dispose() { close(); }

Q_SIGNALS:
    void showHiddenChanged();
    void defaultGroupIdChanged();
    // The pick: the group's id (-1 all books, 0 ungrouped).
    void finished(qint64 groupId);
    void reloadEnded();

protected:
    void onReady() override;
    void onClose() override;

private:
    ScreenTask reloadTask();
    ScreenTask actionTask(int row, QString key, QString text);
    QCoro::Task<void> submitName(BookGroup group, QString text);
    BookGroup *find(const BookGroup &element);
    void rebuild();
    void finish(qint64 groupId);

    GroupListModel *m_model;
    bool m_showHidden = false;
    std::vector<BookGroup> m_groups;
    bool m_reloading = false;
    Subscription m_groupSub;
};
