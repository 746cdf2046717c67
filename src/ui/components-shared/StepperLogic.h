#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QTimer>

// The value of a stepper: taps step by one and report, a held button repeats silently and
// reports once on release, a slider reports when its drag ends. Bounds are tested on the
// unrounded value. With `listenKey` the value follows that preference key.
class StepperLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum NOTIFY boundsChanged)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum NOTIFY boundsChanged)
    Q_PROPERTY(int repeatInterval READ repeatInterval WRITE setRepeatInterval NOTIFY repeatIntervalChanged)
    Q_PROPERTY(bool repeating READ repeating NOTIFY repeatingChanged)
    Q_PROPERTY(QString listenKey READ listenKey WRITE setListenKey NOTIFY listenKeyChanged)
public:
    explicit StepperLogic(QObject *parent = nullptr);
    ~StepperLogic() override;

    double value() const { return m_value; }
    void setValue(double value);
    double minimum() const { return m_min; }
    void setMinimum(double v);
    double maximum() const { return m_max; }
    void setMaximum(double v);
    int repeatInterval() const { return m_timer.interval(); }
    void setRepeatInterval(int ms);
    bool repeating() const { return m_timer.isActive(); }
    QString listenKey() const { return m_listenKey; }
    void setListenKey(const QString &key);

    // One reported step (a tap).
    Q_INVOKABLE void add();
    Q_INVOKABLE void minus();
    // A long press recognised: +1 or -1 on every tick while within the bounds.
    Q_INVOKABLE void startRepeat(int direction);
    // One silent step of the running repeat (the timer's tick).
    Q_INVOKABLE void tick();
    // End of a hold: reports the value once.
    Q_INVOKABLE void stop();
    // The slider moves: the value is the integer part of the position.
    Q_INVOKABLE void slide(double position);
    Q_INVOKABLE void slideEnd(double position);

Q_SIGNALS:
    void valueChanged();
    void boundsChanged();
    void repeatIntervalChanged();
    void repeatingChanged();
    void listenKeyChanged();
    // The value the user chose.
    void reported(double value);

private:
    bool stepUp();
    bool stepDown();
    void unlisten();

    double m_value = 0;
    double m_min = 0;
    double m_max = 1000;
    int m_direction = 0;
    QTimer m_timer;
    QString m_listenKey;
    int m_listener = 0;
};
