/*
 * Checks that an object's properties and their notify signals agree. The constructor stores each
 * notifying property's value and puts a spy on its signal; every check() compares the present
 * values and the signals fired since the previous check, then becomes the new starting point.
 * checkSteps() applies this to a series of changes.
 */
#include "tests/support/NotifyWatch.h"

#include "tests/support/TestUtil.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <algorithm>
#include <set>

namespace testsupport {

namespace {

// Values of a type without equality compare unequal even to themselves: those are never taken
// for changed.
bool differs(const QVariant &a, const QVariant &b)
{
    if (!(a == a))
        return false;
    return a != b;
}

} // namespace

NotifyWatch::NotifyWatch(QObject *object)
    : m_object(object)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.hasNotifySignal())
            continue;
        const int signal = property.notifySignalIndex();
        m_properties.push_back({ QString::fromLatin1(property.name()), signal, {} });
        m_properties.back().value = read(m_properties.back());
        // Properties may share a notify signal, so each signal is spied on once and found again by
        // its index.
        const bool spied
            = std::any_of(m_spies.begin(), m_spies.end(), [signal](const auto &spy) { return spy.first == signal; });
        if (!spied)
            m_spies.emplace_back(signal, std::make_unique<QSignalSpy>(object, property.notifySignal()));
    }
}

NotifyWatch::~NotifyWatch() = default;

QVariant NotifyWatch::read(const Watched &watched) const
{
    return m_object->property(watched.name.toLatin1().constData());
}

::testing::AssertionResult NotifyWatch::check(
    const QStringList &changed, const QStringList &quiet, const QStringList &flickers)
{
    QStringList faults;
    std::set<int> fired;
    for (auto &[signal, spy] : m_spies) {
        if (!spy->isEmpty())
            fired.insert(signal);
        // Emptied so that the next check sees only later emissions.
        spy->clear();
    }
    // Signals that have a reason to fire: a property of theirs changed, or was named as a flicker,
    // meaning that it may be back at its old value by now.
    std::set<int> withChange;
    QStringList changedNow;
    for (Watched &watched : m_properties) {
        const QVariant now = read(watched);
        const bool change = differs(watched.value, now);
        watched.value = now;
        if (change) {
            changedNow << watched.name;
            withChange.insert(watched.signal);
            // Reported for any watched property, whether or not the caller named it.
            if (!fired.count(watched.signal))
                faults << watched.name + QStringLiteral(" changed without its notify signal");
        }
        if (changed.contains(watched.name) && !change)
            faults << watched.name + QStringLiteral(" did not change");
        if (flickers.contains(watched.name))
            withChange.insert(watched.signal);
        // With a shared signal, a quiet property fails even if it was its neighbour that changed.
        if (quiet.contains(watched.name) && fired.count(watched.signal))
            faults << watched.name + QStringLiteral("'s notify signal fired");
    }
    const QMetaObject *meta = m_object->metaObject();
    for (int signal : fired) {
        if (!withChange.count(signal))
            faults << QString::fromLatin1(meta->method(signal).name())
                    + QStringLiteral(" fired though none of its properties changed");
    }
    // Catches misspelt names, which would otherwise pass unnoticed in `quiet` and `flickers`.
    for (const QString &name : changed + quiet + flickers) {
        const bool known = std::any_of(
            m_properties.begin(), m_properties.end(), [&name](const Watched &w) { return w.name == name; });
        if (!known)
            faults << name + QStringLiteral(" is no notifying property");
    }
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    // The failure text also lists what did change, in alphabetical order.
    changedNow.sort();
    return ::testing::AssertionFailure() << faults.join(QStringLiteral("; ")).toStdString()
                                         << " (changed: " << changedNow.join(QStringLiteral(", ")).toStdString() << ")";
}

// One watch spans the steps, so each is judged against the state the previous one left.
void checkSteps(QObject *object, const std::vector<NotifyStep> &steps)
{
    NotifyWatch watch(object);
    for (const NotifyStep &step : steps) {
        step.change();
        if (step.done) {
            // A timeout leaves the function, skipping the later steps, while a failed check below
            // lets them go on.
            ASSERT_TRUE(waitUntil(step.done)) << step.name;
        }
        drainEvents();
        EXPECT_TRUE(watch.check(step.changed, step.quiet, step.flickers)) << step.name;
    }
}

} // namespace testsupport
