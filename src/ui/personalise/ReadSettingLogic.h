#pragma once

#include "router/ScreenController.h"

#include <QColor>
#include <QList>
#include <QQmlEngine>
#include <QStringList>

// The reading settings page. Its rows read and write the preferences themselves; the controller
// gives what they show beyond a stored value (the font's name, the lock-time texts, which colour
// preset is on), opens the sub-pages and resets the theme-based reader.
class ReadSettingLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(QString fontTitle READ fontTitle NOTIFY fontTitleChanged FINAL)
    // The preset whose light and dark colours are the reading colours now; -1 for none.
    Q_PROPERTY(int presetIndex READ presetIndex NOTIFY presetIndexChanged FINAL)
    Q_PROPERTY(QList<QColor> presetForegrounds READ presetForegrounds CONSTANT FINAL)
    Q_PROPERTY(QList<QColor> presetBackgrounds READ presetBackgrounds CONSTANT FINAL)
    Q_PROPERTY(QList<int> lockTimes READ lockTimes CONSTANT FINAL)
    // Names of the choices, in their stored order.
    Q_PROPERTY(QStringList flipModes READ flipModes CONSTANT FINAL)
    Q_PROPERTY(QStringList statusNames READ statusNames CONSTANT FINAL)
    Q_PROPERTY(QStringList openCCModes READ openCCModes CONSTANT FINAL)
    Q_PROPERTY(bool resetting READ resetting NOTIFY resettingChanged FINAL)
public:
    explicit ReadSettingLogic(QObject *parent = nullptr);
    ~ReadSettingLogic() override;

    QString fontTitle() const { return m_fontTitle; }
    int presetIndex() const { return m_presetIndex; }
    QList<QColor> presetForegrounds() const;
    QList<QColor> presetBackgrounds() const;
    QList<int> lockTimes() const { return { -1, 0, 5, 10, 30 }; }
    QStringList flipModes() const;
    QStringList statusNames() const;
    QStringList openCCModes() const;
    bool resetting() const { return m_resetting; }

    // The text of a lock-time choice in minutes.
    Q_INVOKABLE static QString lockTimeOf(int minutes);
    // The stored lock time as an index of lockTimes; a value not offered shows as the system's.
    Q_INVOKABLE int lockTimeIndex() const;
    // Writes the four reading colours of a preset.
    Q_INVOKABLE void choosePreset(int index);
    // Stores a chapter length from the slider, rounded to its steps of 5000.
    Q_INVOKABLE void setChapterMaxLen(double value);
    Q_INVOKABLE void openFont();
    Q_INVOKABLE void openImages();
    Q_INVOKABLE void openTapArea();
    // Deletes the user's reader themes and empties the cache folders (the page asked first).
    Q_INVOKABLE void resetReader3nd();

Q_SIGNALS:
    void fontTitleChanged();
    void presetIndexChanged();
    void resettingChanged();

protected:
    void onReady() override;
    void onClose() override;

private:
    void refresh();
    void stopListening();
    ScreenTask runReset();

    QString m_fontTitle;
    int m_presetIndex = -1;
    bool m_resetting = false;
    int m_listener = 0;
};
