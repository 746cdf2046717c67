#pragma once

#include "business/dbm/DbmRegistry.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "fs/FsEntities.h"
#include "tests/support/TestUtil.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace dbmtest {

using testsupport::await;

// Listens on the real app bus and keeps the text of every event, in delivery order.
class Recorder
{
public:
    Recorder()
        : m_sub(Event::bus().on<AppEvent>([this](const AppEvent &e) {
            texts << (dynamic_cast<const GroupEvent *>(&e) ? QStringLiteral("GroupEvent") : e.toString());
            if (onEvent)
                onEvent(e);
        }))
    {
    }
    // The events delivered so far (queued ones are let through first); clears the record.
    QStringList take()
    {
        testsupport::drainEvents();
        QStringList out = texts;
        texts.clear();
        return out;
    }
    QStringList texts;
    std::function<void(const AppEvent &)> onEvent;

private:
    Subscription m_sub;
};

// A fresh data folder; both registries are forgotten after each test.
class DbmFixture : public ::testing::Test
{
protected:
    void SetUp() override { FsEntities::initDirsSync(); }
    void TearDown() override
    {
        testsupport::drainEvents();
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }
};

using testsupport::errorOf;

inline Book book(const QString &url, qint64 order = 1)
{
    Book b;
    b.bookUrl = url;
    b.name = QStringLiteral("Name ") + url;
    b.author = QStringLiteral("Author");
    b.order = order;
    return b;
}

} // namespace dbmtest
