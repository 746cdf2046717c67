#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QSignalSpy;

namespace testsupport {

// Watches every property of an object that has a notify signal: its value, and its signal by a
// QSignalSpy. After a step, check() holds when
// - each property whose value changed fired its notify signal (a binding on it updates);
// - each notify signal that fired belongs to a property whose value changed (a concern's signal
//   stays quiet while its values stay);
// - each of `changed` changed its value and each of `quiet` did not fire.
// `flickers` names properties that may change and change back within the step (a busy flag of an
// asynchronous step): their signals may fire with the value ending as it was.
// Then it takes the new values as the baseline for the next step.
class NotifyWatch
{
public:
    explicit NotifyWatch(QObject *object);
    ~NotifyWatch();

    ::testing::AssertionResult check(
        const QStringList &changed, const QStringList &quiet = {}, const QStringList &flickers = {});

private:
    struct Watched {
        QString name;
        int signal = -1;
        QVariant value;
    };
    QVariant read(const Watched &watched) const;

    QObject *m_object;
    std::vector<Watched> m_properties;
    // By signal index.
    std::vector<std::pair<int, std::unique_ptr<QSignalSpy>>> m_spies;
};

// One input of an object and what it announces, as NotifyWatch::check takes it: `done` is
// waited for after `change` (an empty one: the change is done at once).
struct NotifyStep {
    NotifyStep(const char *name, std::function<void()> change, std::function<bool()> done, QStringList changed,
        QStringList quiet = {}, QStringList flickers = {})
        : name(name)
        , change(std::move(change))
        , done(std::move(done))
        , changed(std::move(changed))
        , quiet(std::move(quiet))
        , flickers(std::move(flickers))
    {
    }
    const char *name;
    std::function<void()> change;
    std::function<bool()> done;
    QStringList changed, quiet, flickers;
};

// Runs the steps in order under one watch of `object`, checking each.
void checkSteps(QObject *object, const std::vector<NotifyStep> &steps);

} // namespace testsupport
