#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <coroutine>
#include <memory>

class QJSEngine;

// The bridge between the shelf operations, which ask, and the view, which presents: an
// operation asks for a dialog by kind ("confirmDelete", "rename", "chooseGroup", "choice",
// "saveFile") and waits for the answer the view gives back; a dismissed dialog answers null.
// With no view listening the answer is null at once, so an operation never waits for a
// dialog nobody shows. A view that presents the dialogs registers itself with attach().
class ShelfDialogs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)
public:
    static ShelfDialogs *instance();
    static ShelfDialogs *create(QQmlEngine *, QJSEngine *);
    ~ShelfDialogs() override;

    QCoro::Task<QVariant> ask(QString kind, QVariantMap arguments);
    // Registers a presenting view for as long as it lives.
    Q_INVOKABLE void attach(QObject *host);
    bool hasHost() const;
    // The view's answer to request `id`; later answers to the same request are ignored.
    Q_INVOKABLE void answer(int id, const QVariant &value);
    int pendingCount() const { return int(m_pending.size()); }

Q_SIGNALS:
    // The arguments travel as JSON text, so the view holds its own copy and nothing that
    // refers back into the asking coroutine.
    void requested(int id, const QString &kind, const QString &argumentsJson);
    void pendingCountChanged();

private:
    friend class AppContext;
    ShelfDialogs() = default;
    struct Pending {
        bool done = false;
        QVariant value;
        std::coroutine_handle<> waiter;
    };
    struct Awaiter {
        std::shared_ptr<Pending> pending;
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { pending->waiter = h; }
        QVariant await_resume() const { return pending->value; }
    };
    QHash<int, std::shared_ptr<Pending>> m_pending;
    QList<QPointer<QObject>> m_hosts;
    int m_nextId = 1;
};
