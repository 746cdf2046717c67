#pragma once

#include "tests/support/NotifyWatch.h"
#include "tests/support/TestUtil.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace testsupport {

// A change to an object, when it is done (null: at once), and what the object's properties must
// show for it (see NotifyWatch::check).
struct NotifyStep {
    const char *name;
    std::function<void()> change;
    std::function<bool()> done = {};
    QStringList changed = {}, quiet = {}, flickers = {};
};

// Runs the steps in order under one NotifyWatch and checks each once it is done.
inline void checkNotifySteps(QObject *object, const std::vector<NotifyStep> &steps)
{
    NotifyWatch watch(object);
    for (const NotifyStep &step : steps) {
        step.change();
        if (step.done) {
            ASSERT_TRUE(waitUntil(step.done)) << step.name;
        }
        drainEvents();
        EXPECT_TRUE(watch.check(step.changed, step.quiet, step.flickers)) << step.name;
    }
}

} // namespace testsupport
