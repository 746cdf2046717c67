#pragma once

#include "business/model/Feeds.h"
#include "business/source/SourceDialogs.h"
#include "context/ContextSetting.h"
#include "router/ScreenController.h"
#include "ui/home/HomeRowModels.h"
#include "ui/home/HomeShelfLogic.h"

#include <QCoroTask>
#include <QQmlEngine>

#include <chrono>
#include <functional>

// The home shell ("/"): the shelf, discovery and the personal hub as tabs or behind a drawer,
// and the work that waits for the first screen (remote dialogs, reopening the last book, the
// chapter-text move, crashed sources, the tray).
class HomeLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the home binding")
    Q_PROPERTY(int pageIndex READ pageIndex NOTIFY pageIndexChanged)
    Q_PROPERTY(bool drawer READ drawer NOTIFY pagesChanged)
    Q_PROPERTY(bool hideDiscovery READ hideDiscovery NOTIFY pagesChanged)
    Q_PROPERTY(QString drawerSelection READ drawerSelection NOTIFY drawerSelectionChanged)
    Q_PROPERTY(HomePageModel *pages READ pages CONSTANT FINAL)
    Q_PROPERTY(HomeShelfLogic *shelfPage READ shelfPage CONSTANT)
public:
    static constexpr int kAnimateMs = 400;
    // The remote dialog feed; empty: the maker's.
    static inline ContextSetting<QString> dialogsUrl { QString() };
    // The delay before a return to the first page after the drawer is turned off.
    static inline ContextSetting<std::chrono::milliseconds> drawerOffDelay { std::chrono::seconds(1) };

    explicit HomeLogic(QObject *parent = nullptr);
    ~HomeLogic() override;

    int pageIndex() const { return m_pageIndex; }
    bool drawer() const { return m_drawer; }
    bool hideDiscovery() const { return m_hideDiscovery; }
    QString drawerSelection() const { return m_drawerSelection; }
    // The pages shown, in page order.
    HomePageModel *pages() const { return m_pages; }
    QStringList pageKeys() const;
    HomeShelfLogic *shelfPage() const { return m_shelfPage; }

    QCoro::Task<void> setup();
    QCoro::Task<void> coldBoot();
    QCoro::Task<void> showCrashSources();
    QCoro::Task<void> loadDialogOptions();
    void changeDrawer();
    void changeDiscovery();

    Q_INVOKABLE void toPage(int index);
    Q_INVOKABLE void onPageChanged(int index);
    Q_INVOKABLE void onDrawerTap(const QString &key);
    // The discovery page's controller, from the binding of its route "/discovery".
    Q_INVOKABLE QObject *discovery() const;
    // The personal hub's controller, from the binding of its route "/mine".
    Q_INVOKABLE QObject *mine() const;
    // Paths (or file URLs) dropped on the window, in drop order.
    Q_INVOKABLE void onDropFiles(const QStringList &paths);

Q_SIGNALS:
    void pageIndexChanged();
    void pagesChanged();
    void drawerSelectionChanged();
    // The pager moves to `index`, animated over `durationMs` or at once (0).
    void movePager(int index, int durationMs);
    void closeDrawer();
    void openDrawer();
    // The crashed sources offered for switching off; start-up shows it (HomeBinding::install).
    void crashSourcesAsked(SourceCrashNote *request);

protected:
    void onReady() override;

private:
    ScreenTask setupTask();
    void showPages();

    HomeShelfLogic *m_shelfPage;
    HomePageModel *m_pages;
    int m_pageIndex = 0;
    bool m_drawer = false;
    bool m_hideDiscovery = false;
    QString m_drawerSelection = QStringLiteral("home_shelf");
    int m_drawerListener = 0;
    int m_discoveryListener = 0;
};

// The binding of "/": the home shell, its controller made at the first lookup.
namespace HomeBinding {
// Binds the home route; `connect` is called with each home controller it makes.
void install(std::function<void(HomeLogic &)> connect);
}
