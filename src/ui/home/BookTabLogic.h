#pragma once

#include "business/queue/ConcurrentQueue.h"
#include "context/ContextSetting.h"
#include "event/Event.h"
#include "models/Book.h"
#include "router/ScreenController.h"
#include "ui/home/BookListModel.h"

#include <QCoroTask>
#include <QHash>
#include <QQmlEngine>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class HomeShelfLogic;

// What the shelf and the reading history share: a book list fed by one query and reloaded on
// shelf and route events while the home route is current, the selection mode, update-all and
// the book menu.
class BookTabLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home shelf")
    Q_PROPERTY(BookListModel *books READ model CONSTANT)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY selectionChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
public:
    using BookPtr = std::shared_ptr<Book>;

    // How long the refresh indicator of update-all shows at most, and each update's limit.
    static inline ContextSetting<std::chrono::milliseconds> refreshShown { std::chrono::seconds(5) };
    static inline ContextSetting<std::chrono::milliseconds> updateTimeout { std::chrono::seconds(30) };

    BookTabLogic(HomeShelfLogic *parent, bool recordKeys);
    ~BookTabLogic() override;

    BookListModel *model() const { return m_model; }
    bool editing() const { return m_editing; }
    int selectedCount() const { return int(m_selected.size()); }
    bool allSelected() const { return !m_selected.isEmpty() && m_selected.size() >= int(m_model->books().size()); }
    bool refreshing() const { return m_refreshing; }

    // Reads the list again; several may overlap, and a read started later is never replaced by
    // one started earlier.
    QCoro::Task<void> reloadBooks();
    Q_INVOKABLE void reload();
    // Reads the list again where only its conditions changed (a filter): the query answers the
    // URLs alone and the books read before come from memory; few missing books are read by URL,
    // more make it a whole reload.
    QCoro::Task<void> refilterBooks();
    void refilter();
    // The list as shown: pinned books first, each part in query order.
    const std::vector<BookPtr> &books() const { return m_model->books(); }
    QStringList selected() const { return m_selected; }
    // The selected books in selection order (URLs no longer listed are left out).
    std::vector<BookPtr> selectedElements() const;

    Q_INVOKABLE void toggleEdit();
    Q_INVOKABLE void changeEdit();
    Q_INVOKABLE void toggleSelect(const QString &url);
    Q_INVOKABLE void check(const QString &url, bool on);
    // Every book when fewer are selected, else none.
    Q_INVOKABLE void toggleSelection();

    // Updates the chapter lists of every book that may be updated.
    Q_INVOKABLE void upgradeAll();
    Q_INVOKABLE void open(const QString &url);
    Q_INVOKABLE void onAction(const QString &url, const QString &key);
    // The book menu's work for one book and key.
    QCoro::Task<void> runAction(BookPtr book, QString key);

    Q_INVOKABLE void removeSelection();
    // Asks, deletes and answers whether the user confirmed.
    virtual QCoro::Task<bool> removeBooks(std::vector<BookPtr> books);
    virtual QCoro::Task<void> shift(BookPtr book, bool onShelf);
    Q_INVOKABLE void toSourcePage();

    ConcurrentQueue &queue() { return *m_queue; }
    BookPtr bookOf(const QString &url) const { return m_map.value(url); }

Q_SIGNALS:
    void editingChanged();
    void selectionChanged();
    void refreshingChanged();
    void reloaded();

protected:
    virtual QCoro::Task<std::vector<Book>> fetchBooks() = 0;
    // The URLs of the books fetchBooks answers, in its order; none: this tab reads whole books only.
    virtual QCoro::Task<std::optional<QStringList>> fetchUrls() { co_return std::nullopt; }
    // Before and after each read (the shelf's slow-load timer).
    virtual void loadStarted() { }
    virtual void loadEnded() { }
    void onReady() override;
    void onClose() override;
    void setSelected(QStringList urls);
    void setRefreshing(bool on);
    // Takes books off the list at once (before the reload of their event).
    void dropRows(const QStringList &urls);

    HomeShelfLogic *m_parent;

private:
    // Shows the books of read `ticket`.
    void showBooks(quint64 ticket, std::vector<BookPtr> ordered);

    BookListModel *m_model;
    QHash<QString, BookPtr> m_map;
    // Every book read since the last whole read, listed or not.
    QHash<QString, BookPtr> m_known;
    quint64 m_started = 0; // reads started
    quint64 m_shown = 0; // the read shown last
    std::vector<BookPtr> m_queryOrder;
    QStringList m_selected;
    bool m_editing = false;
    bool m_refreshing = false;
    // The first frame with the shelf's books was logged.
    bool m_shownLogged = false;
    std::unique_ptr<ConcurrentQueue> m_queue;
    QueueSubscription m_finished;
    Subscription m_shelfSub;
    Subscription m_routeSub;
};
