#pragma once

#include "platform/hotkeys/HotKey.h"

#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QStringList>

// Records a shortcut from the keys the user presses: a key with at least one modifier held.
// A modifier alone or a key without one records nothing. The identifier and scope stay those
// of the hot key it was given.
class HotKeyRecorder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY hotKeyChanged)
    Q_PROPERTY(QStringList modifiers READ modifiers NOTIFY hotKeyChanged)
public:
    using QObject::QObject;

    const HotKey &hotKey() const { return m_hotKey; }
    void setHotKey(const HotKey &hotKey);
    QStringList modifiers() const { return m_hotKey.modifiers; }
    // The key caps of the shown hot key, empty when it has no key.
    QString text() const;

    // A key-down or repeat reaching the focused picker; true when it recorded a hot key.
    Q_INVOKABLE bool keyPressed(int key, int modifiers);
    Q_INVOKABLE void keyReleased(int key);
    // Focus left: no key is held any longer as far as the picker knows.
    Q_INVOKABLE void forgetHeld() { m_held.clear(); }

    // The USB HID usage (keyboard page) of a Qt key; none for keys a hot key cannot hold.
    static std::optional<qint64> usageOf(int key);

Q_SIGNALS:
    void hotKeyChanged();
    // A new recording.
    void recorded();

private:
    HotKey m_hotKey;
    QSet<int> m_held;
};
