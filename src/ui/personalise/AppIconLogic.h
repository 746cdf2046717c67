#pragma once

#include "router/ScreenController.h"
#include "ui/personalise/AssetListModel.h"

#include <QQmlEngine>
#include <QString>

// The app-icon page: the alternative icons, the chosen one marked ("iconName"). Choosing an icon
// shows it as the icon of the app's windows and tray; choosing the marked one again returns to
// the default icon.
class AppIconLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(QString current READ current NOTIFY currentChanged FINAL)
    Q_PROPERTY(AssetListModel *items READ items CONSTANT FINAL)
public:
    explicit AppIconLogic(QObject *parent = nullptr);

    QString current() const { return m_current; }
    AssetListModel *items() { return &m_items; }

    // Shows the named icon (the default one for the current name) and stores the choice; an icon
    // that cannot be shown gives the error toast "common_unsupported" and changes nothing.
    Q_INVOKABLE void setIconName(const QString &name);

Q_SIGNALS:
    void currentChanged();

protected:
    void onReady() override;

private:
    void setCurrent(const QString &name);

    QString m_current;
    AssetListModel m_items;
};
