#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>

// Watches preference keys: `written` fires on each write of one of them while the watcher lives.
class PrefWatcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList prefKeys READ prefKeys WRITE setPrefKeys NOTIFY prefKeysChanged FINAL)
public:
    explicit PrefWatcher(QObject *parent = nullptr);
    ~PrefWatcher() override;

    QStringList prefKeys() const { return m_keys; }
    void setPrefKeys(const QStringList &keys);

Q_SIGNALS:
    void prefKeysChanged();
    void written();

private:
    QStringList m_keys;
    int m_listenerId = 0;
};
