#pragma once

#include "router/ScreenController.h"
#include "ui/components-shared/ChangedProperties.h"

#include "event/Event.h"
#include "models/Discovery.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The discovery page: which source's discovery is shown, and whether any can be.
class DiscoveryLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("found through the controller registry")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
    Q_PROPERTY(QString currentUrl READ currentUrl NOTIFY currentUrlChanged FINAL)
    Q_PROPERTY(bool drawer READ drawer NOTIFY drawerChanged FINAL)
    Q_PROPERTY(QObject *list READ list NOTIFY listChanged FINAL)
public:
    explicit DiscoveryLogic(QObject *parent = nullptr);
    ~DiscoveryLogic() override;

    // The registered controller, registered now when there is none.
    static DiscoveryLogic *shared();

    int count() const { return int(m_count); }
    // The discovery's name; empty while there is none.
    QString title() const { return m_current->name; }
    QString currentUrl() const { return m_current->url; }
    const std::shared_ptr<Discovery> &current() const { return m_current; }

    // Chooses the discovery shown (the given one, else the remembered or the first usable one)
    // and its category, and hands both to the categories' controller.
    QCoro::Task<void> changeDiscovery(std::optional<Discovery> given = std::nullopt);
    // A fresh choice when the shown discovery is not among the stored discovery rows.
    QCoro::Task<void> reload();

    // The sheet's pick, by the discovery's source URL.
    Q_INVOKABLE void pick(const QString &url);
    Q_INVOKABLE void toggleSearchShow();
    Q_INVOKABLE void toSourcePage();
    // The categories' controller (registered now when there is none).
    Q_INVOKABLE QObject *children();
    // The controller of the list sheet; renewList puts a new one in place of it.
    QObject *list();
    Q_INVOKABLE QObject *renewList();
    // The home shell's drawer is used in place of the search button.
    bool drawer() const;

    // Tells what shows the discovery and its source what changed after a load.
    void touch() { m_changes.update(); }

Q_SIGNALS:
    void countChanged();
    void titleChanged();
    void currentUrlChanged();
    void drawerChanged();
    void listChanged();

protected:
    void onReady() override;
    void onClose() override;

private:
    ScreenTask runChange(std::optional<Discovery> given);
    ScreenTask runPick(QString url);

    qint64 m_count = 0;
    std::shared_ptr<Discovery> m_current;
    int m_running = 0;
    int m_drawerListener = -1;
    std::vector<Subscription> m_subscriptions;
    ChangedProperties m_changes { this, staticMetaObject, { "listChanged" } };
};

// The discoveries of the list sheet: name, URL, shown flag and how to colour the name.
class DiscoveryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by its controller")
public:
    enum Role { NameRole = Qt::UserRole + 1, UrlRole, EnabledRole, RememberedRole, WorkingRole };
    struct Row {
        QString name, url;
        bool enabled = true, remembered = false, working = false;
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }

private:
    QList<Row> m_rows;
};

// The sheet listing every discovery of one book type, to pick one or hide it.
class DiscoveryListLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made when the sheet opens")
    Q_PROPERTY(DiscoveryListModel *model READ model CONSTANT FINAL)
    Q_PROPERTY(bool showAll READ showAll NOTIFY showAllChanged FINAL)
    Q_PROPERTY(int tab READ tab NOTIFY tabChanged FINAL)
    Q_PROPERTY(QStringList tabs READ tabs CONSTANT FINAL)
    Q_PROPERTY(int rememberedRow READ rememberedRow NOTIFY rememberedRowChanged FINAL)
public:
    explicit DiscoveryListLogic(QObject *parent = nullptr);

    DiscoveryListModel *model() { return &m_model; }
    bool showAll() const { return m_showAll; }
    int tab() const { return m_tab; }
    // The translation keys of the type tabs.
    QStringList tabs() const;
    // The row of the remembered discovery as of the last filter, -1 when it is not listed.
    int rememberedRow() const { return m_rememberedRow; }

    QCoro::Task<void> filter(QString text);
    Q_INVOKABLE void setFilter(const QString &text);
    Q_INVOKABLE void tabTo(int index);
    Q_INVOKABLE void toggleAll();
    Q_INVOKABLE void toggleHidden(int row);

Q_SIGNALS:
    void showAllChanged();
    void tabChanged();
    void rememberedRowChanged();
    // After a filter: scroll the remembered row into the middle.
    void scrollTo(int row);

protected:
    void onReady() override;

private:
    ScreenTask runFilter(QString text);
    ScreenTask runToggle(QString url, bool on);

    DiscoveryListModel m_model;
    QString m_text;
    bool m_showAll = false;
    int m_tab = 0;
    int m_generation = 0;
    int m_rememberedRow = -1;
};
