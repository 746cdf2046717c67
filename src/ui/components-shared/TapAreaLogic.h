#pragma once

#include "ui/components-shared/ChangedProperties.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>

// The nine tap zones' actions (left to right, top to bottom) as the editor shows and writes
// them. At least one zone always opens the menu.
class TapAreaLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<int> actions READ actions NOTIFY actionsChanged FINAL)
    Q_PROPERTY(QStringList labels READ labels NOTIFY labelsChanged FINAL)
    Q_PROPERTY(QStringList actionLabels READ actionLabels NOTIFY actionLabelsChanged FINAL)
    Q_PROPERTY(int marginTop READ marginTop NOTIFY marginTopChanged FINAL)
    Q_PROPERTY(int marginBottom READ marginBottom NOTIFY marginBottomChanged FINAL)
public:
    explicit TapAreaLogic(QObject *parent = nullptr);
    ~TapAreaLogic() override;

    // Action indexes of the nine zones.
    QList<int> actions() const;
    QStringList labels() const;
    // The eight actions' labels in the order offered.
    QStringList actionLabels() const;
    int marginTop() const;
    int marginBottom() const;
    bool hasMenu() const;

    // Writes the zone's action; a choice that leaves no zone with the menu is turned back into
    // the menu with an error toast (answers false then).
    Q_INVOKABLE bool choose(int zone, int action);

Q_SIGNALS:
    void actionsChanged();
    void labelsChanged();
    void actionLabelsChanged();
    void marginTopChanged();
    void marginBottomChanged();

private:
    int m_listener = 0;
    ChangedProperties m_changes { this, staticMetaObject };
};
