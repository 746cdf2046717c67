#pragma once

#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/table/Tables.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "fs/FsEntities.h"
#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>

namespace bookpropstest {

using testsupport::await;
using testsupport::errorOf;

// A fresh data folder and databases per test.
class Fixture : public ::testing::Test
{
protected:
    void SetUp() override { FsEntities::initDirsSync(); }
    void TearDown() override
    {
        testsupport::drainEvents();
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }

    static Book book(const QString &url)
    {
        Book b;
        b.bookUrl = url;
        b.name = QStringLiteral("Name ") + url;
        b.order = 1;
        return b;
    }
    // Writes the row as given, without the stamps of BookDbm::add.
    static void store(const Book &b)
    {
        await(Dbm::_getShared().db().transaction<void>(
            [b](db::Connection &c) { db::insertRow(c, tables::companion(b)); }));
    }
    static Book stored(const QString &url) { return await(Dbm::book()->get(url)).value(); }
};

// Counts the shelf events delivered on the app bus.
class ShelfEvents
{
public:
    ShelfEvents()
        : m_sub(Event::bus().on<ShelfEvent>([this](const ShelfEvent &e) { seen << e.bookUrls.join(u','); }))
    {
    }
    QStringList take()
    {
        testsupport::drainEvents();
        return std::exchange(seen, {});
    }
    QStringList seen;

private:
    Subscription m_sub;
};

} // namespace bookpropstest
