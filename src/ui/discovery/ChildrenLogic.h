/*
 * Declares the two controllers behind the discovery tabs and the list model the views show.
 * ChildrenLogic holds the discovery and the chosen tab and passes the category on to
 * ChildBooksLogic, which owns the model and fills it page by page. The calls meant for QML start a
 * coroutine and do not wait for it, while C++ callers can await the functions that return a Task.
 */
#pragma once

#include "router/ScreenController.h"
#include "ui/components-shared/ChangedProperties.h"

#include "context/ContextSetting.h"
#include "event/Event.h"
#include "models/Book.h"
#include "models/Discovery.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class BookItem;

// The books of one discovery category, each with its shelf mark.
class DiscoveryBooksModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by its controller")
public:
    enum Role { BookRole = Qt::UserRole + 1, OnShelfRole };
    using QAbstractListModel::QAbstractListModel;
    ~DiscoveryBooksModel() override;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void replace(const QList<std::shared_ptr<Book>> &books);
    void append(const QList<std::shared_ptr<Book>> &books);
    // Tells the views that the shelf state of some books changed.
    void refreshRows(const QList<int> &rows);
    const QList<std::shared_ptr<Book>> &books() const { return m_books; }

private:
    // Row i is m_books[i] together with m_items[i], so both lists have to change in step.
    QList<std::shared_ptr<Book>> m_books;
    // Made with the model as their parent; replace deletes the old ones earlier.
    QList<BookItem *> m_items;
};

// The paged books of the current category: refresh replaces them, load-more appends a page.
class ChildBooksLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the categories' controller")
    Q_PROPERTY(DiscoveryBooksModel *model READ model CONSTANT FINAL)
    Q_PROPERTY(int page READ page NOTIFY pageChanged FINAL)
    // Where the loads stand: one signal for the four flags.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY loadStateChanged FINAL)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadStateChanged FINAL)
    Q_PROPERTY(bool noMore READ noMore NOTIFY loadStateChanged FINAL)
    Q_PROPERTY(bool failed READ failed NOTIFY loadStateChanged FINAL)
public:
    // How a refresh or a load ended.
    enum class End { success, failure, noMore };

    // The wait before a category's first page, so that the pull-down header shows.
    static inline ContextSetting<std::chrono::milliseconds> refreshDelay { std::chrono::milliseconds(300) };

    explicit ChildBooksLogic(QObject *parent = nullptr);
    ~ChildBooksLogic() override;

    DiscoveryBooksModel *model() { return &m_model; }
    int page() const { return m_page; }
    bool refreshing() const { return m_refreshing; }
    bool loadingMore() const { return m_loadingMore; }
    bool noMore() const { return m_last == End::noMore; }
    bool failed() const { return m_last == End::failure; }
    const DiscoveryChild &child() const { return m_child; }

    QCoro::Task<void> changeChild(DiscoveryChild child);
    // Waits for refreshDelay and then does onRefresh; refresh() goes to onRefresh without the
    // wait.
    QCoro::Task<void> doRefresh();
    // Starts again at page 1 even while another load runs, whereas onLoading gives way to a
    // running one.
    QCoro::Task<void> onRefresh();
    QCoro::Task<void> onLoading();
    // Holds its own shared_ptr, so the book survives the suspensions even if the list is replaced
    // meanwhile.
    QCoro::Task<void> shiftIn(std::shared_ptr<Book> book);
    // changeChild, not awaited.
    void switchTo(DiscoveryChild child) { run(changeChild(std::move(child))); }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void refreshDiscovery();
    Q_INVOKABLE void disableDiscovery();
    Q_INVOKABLE void shiftInRow(int row);
    Q_INVOKABLE void openRow(int row);

Q_SIGNALS:
    void pageChanged();
    void loadStateChanged();

protected:
    void onReady() override;
    void onClose() override;

private:
    // Throws when there is no source or the fetch fails, so a new caller has to catch as well.
    QCoro::Task<QList<std::shared_ptr<Book>>> doLoad(bool append);
    QCoro::Task<void> onShelfEvent(QStringList bookUrls);
    ScreenTask run(QCoro::Task<void> task);
    void end(End how);

    DiscoveryBooksModel m_model;
    DiscoveryChild m_child;
    // The source of m_child, looked up at the first load and kept until the category changes.
    std::shared_ptr<BookSource> m_source;
    // The page the next fetch asks for: 0 after a category change, 1 while the refresh loads, 2
    // once it has succeeded.
    int m_page = 0;
    // Raised by each category change and each refresh; a load whose copy differs is out of date.
    int m_generation = 0;
    bool m_refreshing = false;
    bool m_loadingMore = false;
    // Not reset when a load-more starts, so after a failure `failed` stays true until that load
    // ends.
    End m_last = End::success;
    std::vector<Subscription> m_subscriptions;
    // The notify signals are not emitted by hand here; update() is called after the fields behind
    // the properties change.
    ChangedProperties m_changes { this, staticMetaObject };
};

// The category tabs of the current discovery and the panel laying them out as chips.
class ChildrenLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("found through the controller registry")
    Q_PROPERTY(QStringList titles READ titles NOTIFY titlesChanged FINAL)
    Q_PROPERTY(int index READ index NOTIFY indexChanged FINAL)
    Q_PROPERTY(bool panelOpen READ panelOpen NOTIFY panelOpenChanged FINAL)
    Q_PROPERTY(ChildBooksLogic *books READ books CONSTANT FINAL)
public:
    explicit ChildrenLogic(QObject *parent = nullptr);
    ~ChildrenLogic() override;

    // The registered controller, registered now (with its books' controller) when there is none.
    static ChildrenLogic *shared();

    QStringList titles() const;
    int index() const { return m_index; }
    bool panelOpen() const { return m_panelOpen; }
    ChildBooksLogic *books() const { return m_books; }
    const std::shared_ptr<Discovery> &discovery() const { return m_discovery; }

    void changeDiscovery(std::shared_ptr<Discovery> discovery, std::optional<DiscoveryChild> child);
    Q_INVOKABLE void changeTo(int index);
    Q_INVOKABLE void tabTo(int index);
    Q_INVOKABLE void togglePanel();

Q_SIGNALS:
    void titlesChanged();
    void indexChanged();
    void panelOpenChanged();

protected:
    void onReady() override;

private:
    void switchBooks(int index);

    // Starts as an empty entry instead of null, so titles and the bounds checks can use it at
    // once.
    std::shared_ptr<Discovery> m_discovery;
    // Lives in the registry on its own, so it may be destroyed first; the pointer then reads null.
    QPointer<ChildBooksLogic> m_books;
    // Also 0 when there are no categories, so check it before using it as an index.
    int m_index = 0;
    bool m_panelOpen = false;
    ChangedProperties m_changes { this, staticMetaObject };
};
