/*
 * Turns the preference store's stream of writes into `written` signals: each watcher registers one
 * listener, compares the last changed key with m_keys and unregisters on destruction.
 */
#include "business/prefs/qml/PrefWatcher.h"

#include "business/prefs/Prefs.h"

#include <QPointer>

PrefWatcher::PrefWatcher(QObject *parent)
    : QObject(parent)
{
    // One listener for all writes: it looks at the key of the last change.
    QPointer<PrefWatcher> self(this);
    m_listenerId = Prefs::instance().box.listen([self] {
        if (!self)
            return;
        const QString key = QString::fromStdString(Prefs::instance().box.lastChange().first);
        if (self->m_keys.contains(key))
            Q_EMIT self->written();
    });
}

PrefWatcher::~PrefWatcher()
{
    // The store may be torn down before this watcher, hence the check.
    if (Prefs::isSetUp())
        Prefs::instance().box.removeListener(m_listenerId);
}

void PrefWatcher::setPrefKeys(const QStringList &keys)
{
    if (m_keys == keys)
        return;
    m_keys = keys;
    Q_EMIT prefKeysChanged();
}
