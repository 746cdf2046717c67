#include "ui/shelfops/ShelfDialogs.h"

#include "context/AppContext.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

ShelfDialogs *ShelfDialogs::instance()
{
    return &AppContext::current().get<ShelfDialogs>([] { return std::unique_ptr<ShelfDialogs>(new ShelfDialogs); });
}

ShelfDialogs *ShelfDialogs::create(QQmlEngine *, QJSEngine *)
{
    ShelfDialogs *d = instance();
    QQmlEngine::setObjectOwnership(d, QQmlEngine::CppOwnership);
    return d;
}

ShelfDialogs::~ShelfDialogs()
{
    // Whoever still waits gets "dismissed".
    const auto pending = m_pending;
    for (auto it = pending.begin(); it != pending.end(); ++it)
        answer(it.key(), QVariant());
}

QCoro::Task<QVariant> ShelfDialogs::ask(QString kind, QVariantMap arguments)
{
    if (!hasHost())
        co_return QVariant();
    const int id = m_nextId++;
    auto pending = std::make_shared<Pending>();
    m_pending.insert(id, pending);
    Q_EMIT pendingCountChanged();
    const QString json
        = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(arguments)).toJson(QJsonDocument::Compact));
    Q_EMIT requested(id, kind, json);
    Awaiter awaiter { pending };
    QVariant value = co_await awaiter;
    co_return value;
}

void ShelfDialogs::attach(QObject *host)
{
    if (host && !m_hosts.contains(host))
        m_hosts << host;
}

bool ShelfDialogs::hasHost() const
{
    for (const auto &h : m_hosts) {
        if (h)
            return true;
    }
    return false;
}

void ShelfDialogs::answer(int id, const QVariant &value)
{
    auto pending = m_pending.take(id);
    if (!pending)
        return;
    Q_EMIT pendingCountChanged();
    pending->done = true;
    pending->value = value;
    if (auto h = std::exchange(pending->waiter, nullptr)) {
        // Resumed from the event loop: the dialog finishes closing first.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [pending, h] { h.resume(); }, Qt::QueuedConnection);
    }
}
