#pragma once

#include "router/ScreenController.h"
#include "ui/components-shared/ChangedProperties.h"

#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <QVariant>

// What the group page is for.
class GroupPageType : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an enumeration")
public:
    enum Value { Choose = 0, Move = 1, SearchChoose = 2 };
    Q_ENUM(Value)
};

// The group names of the book sources as chips: picked as a filter, as the target of a move, or
// as the groups a search covers. The empty group is held as the ungrouped marker inside and
// given back as an empty name.
class SourceGroupLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen that shows the groups")
    Q_PROPERTY(QStringList groups READ groups NOTIFY groupsChanged FINAL)
    Q_PROPERTY(QStringList selection READ selectionList NOTIFY selectionChanged FINAL)
    Q_PROPERTY(int type READ type CONSTANT FINAL)
    Q_PROPERTY(QString editing READ editing NOTIFY editingChanged FINAL)
    Q_PROPERTY(QString editText READ editText WRITE setEditText NOTIFY editTextChanged FINAL)
    Q_PROPERTY(QString ungrouped READ ungrouped CONSTANT FINAL)
    Q_PROPERTY(QString notEditing READ notEditing CONSTANT FINAL)

public:
    static inline const QString kUngrouped = QStringLiteral("20240126-0124-8944-b709-189d240105bb");
    static inline const QString kNotEditing = QStringLiteral("20240126-0124-8b44-a711-607434880169");

    explicit SourceGroupLogic(int type = GroupPageType::Choose, QObject *parent = nullptr);

    const QStringList &groups() const { return m_groups; }
    QStringList selectionList() const;
    int type() const { return m_type; }
    const QString &editing() const { return m_editing; }
    const QString &editText() const { return m_editText; }
    void setEditText(const QString &text);
    QString ungrouped() const { return kUngrouped; }
    QString notEditing() const { return kNotEditing; }

    // The selection as callers take it: the ungrouped marker as an empty name.
    QSet<QString> selectionSet() const;
    void selectMulti(const QSet<QString> &names);

    QCoro::Task<void> reload();
    Q_INVOKABLE void setKeyword(const QString &keyword);
    Q_INVOKABLE bool isSelected(const QString &name) const { return m_selection.contains(name); }
    Q_INVOKABLE void onTapGroup(const QString &name);
    Q_INVOKABLE void edit(const QString &name);
    Q_INVOKABLE void addGroup() { edit(QString()); }
    Q_INVOKABLE void rename(const QString &oldName, const QString &newName);
    Q_INVOKABLE void removeSelection();
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void commitSelection();
    // "source_allGroup": no group filter.
    Q_INVOKABLE void allGroups();
    // "shelf_moveOut": the selected sources become ungrouped.
    Q_INVOKABLE void moveOut();
    Q_INVOKABLE void exit();

    QCoro::Task<void> renameTask(QString oldName, QString newName);
    QCoro::Task<void> removeSelectionTask();

Q_SIGNALS:
    void groupsChanged();
    void selectionChanged();
    void editingChanged();
    void editTextChanged();
    // The page's answer: a list of names, or an invalid value for none.
    void finished(const QVariant &result);

protected:
    void onReady() override;

private:
    ScreenTask load();
    void finish(const QVariant &result);
    static QVariant listOf(const QSet<QString> &names);

    QString m_keyword;
    QStringList m_groups;
    QSet<QString> m_selection;
    int m_type;
    QString m_editing = kNotEditing;
    QString m_editText;
    ChangedProperties m_changes { this, staticMetaObject };
};
