/*
 * Keeps a stepper's number and changes it by single steps, a timed repeat, a slider or a watched
 * preference. Every change goes through setValue, which emits valueChanged only on a real
 * difference. The separate reported signal marks the end of a user action, so a repeat or a drag
 * gives many value changes but one report.
 */
#include "ui/components-shared/StepperLogic.h"

#include "business/prefs/Prefs.h"

#include <QPointer>

#include <cmath>

StepperLogic::StepperLogic(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, &StepperLogic::tick);
}

StepperLogic::~StepperLogic()
{
    // A running repeat ends without a report.
    m_timer.stop();
    unlisten();
}

void StepperLogic::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
}

void StepperLogic::setMinimum(double v)
{
    if (v == m_min)
        return;
    m_min = v;
    Q_EMIT boundsChanged();
}

void StepperLogic::setMaximum(double v)
{
    if (v == m_max)
        return;
    m_max = v;
    Q_EMIT boundsChanged();
}

void StepperLogic::setRepeatInterval(int ms)
{
    if (ms == m_timer.interval())
        return;
    m_timer.setInterval(ms);
    Q_EMIT repeatIntervalChanged();
}

bool StepperLogic::stepUp()
{
    if (m_value >= m_max)
        return false;
    setValue(m_value + 1);
    return true;
}

bool StepperLogic::stepDown()
{
    if (m_value <= m_min)
        return false;
    setValue(m_value - 1);
    return true;
}

void StepperLogic::add()
{
    if (stepUp())
        Q_EMIT reported(m_value);
}

void StepperLogic::minus()
{
    if (stepDown())
        Q_EMIT reported(m_value);
}

// The first step comes one interval later, not at once. A direction of 0 counts as up, since 0 in
// m_direction means that no repeat runs.
void StepperLogic::startRepeat(int direction)
{
    m_direction = direction >= 0 ? 1 : -1;
    m_timer.start();
    Q_EMIT repeatingChanged();
}

// At a bound the step does nothing, but the timer runs on until stop is called.
void StepperLogic::tick()
{
    if (m_direction > 0)
        stepUp();
    else if (m_direction < 0)
        stepDown();
}

void StepperLogic::stop()
{
    // Makes a second stop harmless: without a running repeat nothing is reported.
    if (m_direction == 0)
        return;
    m_direction = 0;
    m_timer.stop();
    Q_EMIT repeatingChanged();
    Q_EMIT reported(m_value);
}

void StepperLogic::slide(double position)
{
    // Cuts towards zero, so 3.9 gives 3 and -3.9 gives -3; the bounds are not applied here.
    setValue(std::trunc(position));
}

void StepperLogic::slideEnd(double position)
{
    slide(position);
    Q_EMIT reported(m_value);
}

void StepperLogic::setListenKey(const QString &key)
{
    if (key == m_listenKey)
        return;
    // The old listener goes first, so at most one is registered; an empty key leaves none.
    unlisten();
    m_listenKey = key;
    if (!key.isEmpty()) {
        QPointer<StepperLogic> self(this);
        m_listener = Prefs::instance().box.listenKey(key.toStdString(), [self](const ordered_json &value) {
            // Values that are not integers are ignored, and an accepted one is not reported.
            if (self && value.is_number_integer())
                self->setValue(double(value.get<long long>()));
        });
    }
    Q_EMIT listenKeyChanged();
}

void StepperLogic::unlisten()
{
    if (m_listener && Prefs::isSetUp())
        Prefs::instance().box.removeListener(m_listener);
    // 0 stands for no listener, which makes repeated calls harmless.
    m_listener = 0;
}
