#pragma once

#include "business/dbm/DbmRegistry.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "fs/FsEntities.h"
#include "tests/business/db/DbTestUtil.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestUtil.h"

#include <QFile>
#include <QStringList>

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace dbmtest {

using testsupport::await;

// Records every event of the app-wide bus as its text: ShelfEvent and SiteEvent with their
// fields, others by class name.
class EventLog
{
public:
    EventLog()
    {
        m_sub = Event::bus().subscribe([this](const AppEvent &e) { m_names << nameOf(e); });
    }
    // The events delivered so far, and forgets them.
    QStringList take()
    {
        testsupport::drainEvents();
        QStringList out = m_names;
        m_names.clear();
        return out;
    }

    static QString nameOf(const AppEvent &e)
    {
        if (dynamic_cast<const ShelfEvent *>(&e) || dynamic_cast<const SiteEvent *>(&e))
            return e.toString();
        int status = 0;
        std::unique_ptr<char, void (*)(void *)> name(
            abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
        return status == 0 ? QString::fromUtf8(name.get()) : QString::fromLatin1(typeid(e).name());
    }

private:
    Subscription m_sub;
    QStringList m_names;
};

// A fresh data folder per test and a record of the bus's events; the registries are forgotten after it.
class DbmEventFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        events.take();
    }
    void TearDown() override { await(Dbm::repairAll(std::chrono::milliseconds(1))); }

    ReaderDatabase &mainDb() { return Dbm::_getShared().db(); }

    EventLog events;
};

inline QByteArray fixture(const QString &name)
{
    QFile f(testsupport::fixturesDir() + QStringLiteral("/") + name);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name.toStdString();
    return f.readAll();
}

// The compact text of JSON: key order and number forms as written.
inline std::string canonical(const QByteArray &json)
{
    return ojson::parse(json.constBegin(), json.constEnd()).dump();
}

using dbtest::errorOf;

} // namespace dbmtest
