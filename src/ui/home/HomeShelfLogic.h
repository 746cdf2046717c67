#pragma once

#include "business/model/Collation.h"
#include "business/model/Records.h"
#include "business/table/BookFetch.h"
#include "context/ContextSetting.h"
#include "event/Event.h"
#include "router/ScreenController.h"
#include "ui/components-shared/FilterModel.h"
#include "ui/home/HomeRowModels.h"
#include "ui/home/ShelfLogic.h"

#include <QCoroTask>
#include <QQmlEngine>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// The home shelf page: the shelf and history tabs, the group tabs, the filter panel, the sort
// and the start-up housekeeping.
class HomeShelfLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home shell")
    Q_PROPERTY(ShelfLogic *shelf READ shelf CONSTANT)
    Q_PROPERTY(RecordLogic *record READ record CONSTANT)
    Q_PROPERTY(FilterModel *filterModel READ filterModel CONSTANT)
    Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(bool filterShow READ filterShow NOTIFY filterShowChanged)
    Q_PROPERTY(bool filterActive READ filterActive NOTIFY wheresChanged)
    Q_PROPERTY(GroupTabModel *groups READ groupModel CONSTANT FINAL)
    Q_PROPERTY(int groupIndex READ groupIndex NOTIFY groupIndexChanged)
    Q_PROPERTY(int sort READ sort NOTIFY sortChanged)
    // The page's look from the preferences, read here so that the first screen makes no
    // preference groups for QML (`PrefGroups` makes all of them at once).
    Q_PROPERTY(int shelfBar READ shelfBar NOTIFY lookChanged)
    Q_PROPERTY(bool drawer READ drawer NOTIFY lookChanged)
    Q_PROPERTY(bool shelfGrid READ shelfGrid NOTIFY lookChanged)
    Q_PROPERTY(int shelfGridCount READ shelfGridCount NOTIFY lookChanged)
public:
    // The delay of the start-up housekeeping.
    static inline ContextSetting<std::chrono::milliseconds> housekeepingDelay { std::chrono::seconds(2) };

    explicit HomeShelfLogic(QObject *parent = nullptr);
    ~HomeShelfLogic() override;

    ShelfLogic *shelf() const { return m_shelf; }
    RecordLogic *record() const { return m_record; }
    FilterModel *filterModel() const { return m_filterModel; }
    int tab() const { return m_tab; }
    bool filterShow() const { return m_filterShow; }
    bool filterActive() const { return !m_wheres.empty(); }
    const std::vector<ShelfFilter> &wheres() const { return m_wheres; }
    const std::vector<BookGroup> &groups() const { return m_groups; }
    GroupTabModel *groupModel() const { return m_groupModel; }
    int groupIndex() const { return m_groupIndex; }
    // The stored shelf order as an index; -1 for the combined order.
    int sort() const;
    // The bar over the tabs (`PksShelfBar`: 0 none, 1 manage, 2 group).
    int shelfBar() const;
    bool drawer() const;
    bool shelfGrid() const;
    int shelfGridCount() const;

    QCoro::Task<void> reloadGroups();
    QCoro::Task<void> changeGroup(std::optional<BookGroup> group);
    Q_INVOKABLE void changeGroupIndex(int index);
    Q_INVOKABLE void changeTab(int index);
    Q_INVOKABLE void toggleEdit();
    Q_INVOKABLE void toggleFilterShow();
    // The panel's confirm or reset: one label key (or an empty text) per filter group.
    Q_INVOKABLE void onFilterConfirm(const QStringList &values);
    // Empties the conditions, keeping the panel's marks, and reloads `tabIndex`.
    Q_INVOKABLE void cleanFilter(int tabIndex);
    // -1: the combined order.
    Q_INVOKABLE void changeSort(int collation);
    Q_INVOKABLE void toSearch();
    Q_INVOKABLE void openDrawer();
    // The "+" menu.
    Q_INVOKABLE void onMenu(const QString &key);
    // The import prompt; on confirm the page lets the user pick files.
    Q_INVOKABLE void localImport();
    // Files picked in the import dialog.
    Q_INVOKABLE void importFiles(const QStringList &paths);
    // The start-up housekeeping (awaited one step after another).
    QCoro::Task<void> housekeeping();

Q_SIGNALS:
    void tabChanged();
    void filterShowChanged();
    void wheresChanged();
    void groupIndexChanged();
    void sortChanged();
    void lookChanged();
    void askLayout();
    void pickFiles();
    void drawerRequested();

protected:
    void onReady() override;
    void onClose() override;

private:
    void setGroupIndex(int index);
    ScreenTask reloadGroupsTask();
    ScreenTask changeGroupTask(std::optional<BookGroup> group);
    ScreenTask localImportTask();

    ShelfLogic *m_shelf;
    RecordLogic *m_record;
    std::shared_ptr<QList<FilterGroup>> m_filterGroups;
    FilterModel *m_filterModel;
    int m_tab = 0;
    bool m_filterShow = false;
    std::vector<ShelfFilter> m_wheres;
    std::vector<BookGroup> m_groups;
    GroupTabModel *m_groupModel = new GroupTabModel(this);
    int m_groupIndex = 0;
    Subscription m_groupSub;
    std::vector<int> m_lookListeners;
};
