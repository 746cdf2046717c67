#pragma once

#include "event/Event.h"
#include "router/ScreenController.h"

#include <QCoroTask>
#include <QQmlEngine>

#include <vector>

// The personal hub: the tiles of every settings page, service list and information page, with
// the number of stored items on the service tiles. The counts follow the data events while the
// home shell ("/") is current, and all are read again when it becomes current.
class MineLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the hub's page or route")
    Q_PROPERTY(int sourceCount READ sourceCount NOTIFY sourceCountChanged FINAL)
    Q_PROPERTY(int replaceRuleCount READ replaceRuleCount NOTIFY replaceRuleCountChanged FINAL)
    Q_PROPERTY(int txtTocRuleCount READ txtTocRuleCount NOTIFY txtTocRuleCountChanged FINAL)
    Q_PROPERTY(int favoriteCount READ favoriteCount NOTIFY favoriteCountChanged FINAL)
    Q_PROPERTY(int historyCount READ historyCount NOTIFY historyCountChanged FINAL)
    Q_PROPERTY(int downloadCount READ downloadCount NOTIFY downloadCountChanged FINAL)
    Q_PROPERTY(int cacheBookCount READ cacheBookCount NOTIFY cacheBookCountChanged FINAL)
    Q_PROPERTY(int engineCount READ engineCount NOTIFY engineCountChanged FINAL)
    Q_PROPERTY(bool showMore READ showMore NOTIFY showMoreChanged FINAL)

public:
    enum class Count { source, replaceRule, txtTocRule, favorite, history, download, cacheBook, engine };

    explicit MineLogic(QObject *parent = nullptr);

    // The hub's controller, registered now when there is none (the home shell's tab and the
    // route "/mine" share it).
    static MineLogic *shared();

    int sourceCount() const { return count(Count::source); }
    int replaceRuleCount() const { return count(Count::replaceRule); }
    int txtTocRuleCount() const { return count(Count::txtTocRule); }
    int favoriteCount() const { return count(Count::favorite); }
    int historyCount() const { return count(Count::history); }
    int downloadCount() const { return count(Count::download); }
    int cacheBookCount() const { return count(Count::cacheBook); }
    int engineCount() const { return count(Count::engine); }
    int count(Count which) const { return m_counts[size_t(which)]; }
    bool showMore() const { return m_showMore; }

    // Reads the eight counts one after another; a failing query ends the run.
    QCoro::Task<void> getCounts();
    QCoro::Task<void> reloadCount(Count which);

    Q_INVOKABLE void toggleMore();
    // Light when the app shows dark now, else dark; never the system mode.
    Q_INVOKABLE void toggleTheme();
    // Puts the app's name and store link on the clipboard (the desktop has no share sheet).
    Q_INVOKABLE void shareApp();
    // Opens a route of a tile by name.
    Q_INVOKABLE void open(const QString &route);
    Q_INVOKABLE void openQuestion();

Q_SIGNALS:
    void sourceCountChanged();
    void replaceRuleCountChanged();
    void txtTocRuleCountChanged();
    void favoriteCountChanged();
    void historyCountChanged();
    void downloadCountChanged();
    void cacheBookCountChanged();
    void engineCountChanged();
    void showMoreChanged();

protected:
    void onReady() override;
    void onClose() override;

private:
    void setCount(Count which, qint64 value);
    void reloadLater(Count which);
    ScreenTask runCounts();
    ScreenTask runCount(Count which);

    int m_counts[8] = {};
    bool m_showMore = true;
    std::vector<Subscription> m_subs;
};
