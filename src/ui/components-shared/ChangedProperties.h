#pragma once

#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QVariant>

#include <initializer_list>
#include <vector>

// Fires the notify signal of each property of an object whose value changed since the last
// look. For objects whose properties are computed from many inputs: an input's change then
// re-runs only the bindings whose values it changed, without tracking which input feeds which
// property. Looks at the properties the class `meta` declares (not its bases') that have a notify
// signal, except those whose signal is one of `ownSignals` (fired by the object itself, e.g. by
// a setter). A signal shared by several properties fires once when any of them changed.
class ChangedProperties
{
public:
    ChangedProperties(QObject *object, const QMetaObject &meta, std::initializer_list<const char *> ownSignals = {});

    // Takes the current values as the baseline, without firing: at the end of the object's
    // constructor. Until then every property counts as changed.
    void reset();
    // Reads every property and fires the signals of those whose value differs from the last read.
    void update();

private:
    struct Watched {
        QMetaProperty property;
        int signal;
        QVariant value;
    };
    QObject *m_object;
    std::vector<Watched> m_watched;
    bool m_baseline = false;
};
