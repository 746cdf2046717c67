#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The app's own screen brightness. Errors come back as text (empty on success).
class ScreenBrightness : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Level from 0.0 to 1.0.
    virtual QString setApplicationBrightness(double level) = 0;
    virtual QString resetApplicationBrightness() = 0;
    // None while the system's brightness applies.
    virtual std::optional<double> applicationBrightness() const = 0;

    // The layer the app uses (in-app dimming unless replaced).
    static ScreenBrightness *instance();
    static void setInstance(ScreenBrightness *brightness); // takes ownership
};

// Stand-in for a display backlight: the app darkens its own windows with a black layer whose
// opacity is 1 - level. The root view draws the layer from dimOpacity.
class DimmingBrightness : public ScreenBrightness
{
    Q_OBJECT
    Q_PROPERTY(double dimOpacity READ dimOpacity NOTIFY dimOpacityChanged)
public:
    using ScreenBrightness::ScreenBrightness;
    QString setApplicationBrightness(double level) override;
    QString resetApplicationBrightness() override;
    std::optional<double> applicationBrightness() const override { return m_level; }
    double dimOpacity() const { return m_level ? 1.0 - *m_level : 0.0; }

Q_SIGNALS:
    void dimOpacityChanged();

private:
    void setLevel(std::optional<double> level);
    std::optional<double> m_level;
};
