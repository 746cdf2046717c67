#pragma once

#include "router/ScreenController.h"
#include "ui/components-shared/ChangedProperties.h"
#include "ui/sources/SourceListModel.h"

#include <QHash>
#include <QQmlEngine>
#include <QStringList>

#include <vector>

// Picks the book sources and the source groups a search uses. Nothing is stored before confirm,
// except a source's switch, which writes at once.
class ChooseSourceLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the route")
    Q_PROPERTY(SourceListModel *model READ model CONSTANT FINAL)
    Q_PROPERTY(bool onlySelected READ onlySelected NOTIFY onlySelectedChanged FINAL)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedCountChanged FINAL)
    Q_PROPERTY(QStringList storedGroups READ storedGroups CONSTANT FINAL)

public:
    explicit ChooseSourceLogic(QObject *parent = nullptr);

    SourceListModel *model() { return &m_model; }
    bool onlySelected() const { return m_onlySelected; }
    int selectedCount() const { return int(m_selection.size()); }
    const QStringList &selection() const { return m_selection; }
    const std::vector<BookSource> &sources() const { return m_sources; }
    QStringList storedGroups() const;
    // The selected sources of the last load, in selection order.
    std::vector<BookSource> selectedElements() const;
    std::vector<BookSource> showElements() const;

    QCoro::Task<void> reloadElements();
    // Stores both choices and gives the chosen sources that the list shows.
    std::vector<BookSource> confirm();

    Q_INVOKABLE void setKeyword(const QString &keyword);
    Q_INVOKABLE void toggleSelect(const QString &url);
    Q_INVOKABLE void check(const QString &url, bool value);
    Q_INVOKABLE void toggle(const QString &url, bool value);
    Q_INVOKABLE void toggleOnlySelected();
    // Confirms and closes the route with the chosen sources.
    Q_INVOKABLE void onConfirm();
    // The group tab's own commit stores its groups and closes the route; its exit only closes it.
    Q_INVOKABLE void closeWithGroups(const QVariant &result);
    // The controller of the group tab, made on first use with the stored groups.
    Q_INVOKABLE QObject *groupLogic();

Q_SIGNALS:
    void onlySelectedChanged();
    void selectedCountChanged();

protected:
    void onReady() override;

private:
    ScreenTask load();
    ScreenTask toggleTask(QString url, bool value);
    void show();
    void storeGroups();

    SourceListModel m_model;
    QString m_keyword;
    std::vector<BookSource> m_sources;
    QHash<QString, int> m_index;
    QStringList m_selection;
    bool m_onlySelected = false;
    ChangedProperties m_changes { this, staticMetaObject };
};
