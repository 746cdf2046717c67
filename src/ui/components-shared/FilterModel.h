#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include <memory>

// One chip of a filter group: a translation key and the value reported when it is chosen.
struct FilterItem {
    QString label;
    QString value;
};

// A group of chips; `selected` holds the chosen item's value, empty for none.
struct FilterGroup {
    QString title;
    QString selected;
    QList<FilterItem> items;
};

// The groups of a filter panel. The caller owns the groups and keeps them between openings,
// so choices made and not confirmed show again next time. Values are the caller's constants.
class FilterModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page")
public:
    enum Role { TitleRole = Qt::UserRole + 1, SelectedRole, ChipsRole };

    explicit FilterModel(std::shared_ptr<QList<FilterGroup>> groups, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_groups->size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A tap on a chip: chooses it, or clears the group's choice when it was chosen.
    Q_INVOKABLE void choose(int group, const QString &value);
    // One entry per group, in group order: the chosen value or an empty text.
    Q_INVOKABLE QStringList values() const;
    Q_INVOKABLE void confirm() { Q_EMIT confirmed(values()); }
    Q_INVOKABLE void cancel() { Q_EMIT cancelled(); }
    // Clears every choice and confirms the empty state (one empty text per group).
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void confirmed(const QStringList &values);
    void cancelled();

private:
    std::shared_ptr<QList<FilterGroup>> m_groups;
};
