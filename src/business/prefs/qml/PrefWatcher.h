#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>

// Watches preference keys; `revision` grows on each write of one of them while the watcher lives.
class PrefWatcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList prefKeys READ prefKeys WRITE setPrefKeys NOTIFY prefKeysChanged)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    explicit PrefWatcher(QObject *parent = nullptr);
    ~PrefWatcher() override;

    QStringList prefKeys() const { return m_keys; }
    void setPrefKeys(const QStringList &keys);
    int revision() const { return m_revision; }

Q_SIGNALS:
    void prefKeysChanged();
    void changed();

private:
    QStringList m_keys;
    int m_revision = 0;
    int m_listenerId = 0;
};
