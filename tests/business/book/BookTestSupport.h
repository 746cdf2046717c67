/*
 * Gives the book tests a common fixture and small builders for chapters. The fixture replaces the
 * sleeper of BookOnRead and listens for toasts, so a test reads pauses and messages from two
 * vectors. The builders make chapter lists with predictable URLs and titles and turn such a list
 * into rows for the database.
 */
#pragma once

#include "business/book/BookLoaders.h"
#include "business/book/BookOnRead.h"
#include "common/ServiceSignals.h"

#include "business/dbm/DbmRegistry.h"
#include "fs/FsEntities.h"
#include "tests/support/TestUtil.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace booktest {

using testsupport::await;

// A fresh data folder per test; waits return at once and are recorded.
class BookFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        // The lambda holds the vector through its own shared pointer and not through the fixture,
        // because the static sleeper keeps the lambda after the test has ended.
        auto waits = m_waits;
        BookOnRead::sleeper = [waits](std::chrono::milliseconds ms) {
            waits->push_back(ms);
            return noWait();
        };
        auto toasts = m_toasts;
        // The signals object is its own context here, so the connection does not end with the
        // fixture; the captured shared pointer keeps its vector valid.
        QObject::connect(&ServiceSignals::current(), &ServiceSignals::toastAsked, &ServiceSignals::current(),
            [toasts](const QString &text, int, bool) { toasts->push_back(text); });
    }
    void TearDown() override
    {
        testsupport::drainEvents();
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }
    const std::vector<std::chrono::milliseconds> &waits() const { return *m_waits; }
    const std::vector<QString> &toasts() const { return *m_toasts; }

private:
    static QCoro::Task<void> noWait() { co_return; }
    std::shared_ptr<std::vector<std::chrono::milliseconds>> m_waits
        = std::make_shared<std::vector<std::chrono::milliseconds>>();
    std::shared_ptr<std::vector<QString>> m_toasts = std::make_shared<std::vector<QString>>();
};

inline std::shared_ptr<Chapter> chapter(const QString &bookUrl, const QString &url, const QString &title)
{
    auto c = std::make_shared<Chapter>();
    c->bookUrl = bookUrl;
    c->url = url;
    c->title = title;
    return c;
}

// Chapters "c0".."c{n-1}" titled "Chapter i".
inline ChapterList chapters(const QString &bookUrl, int n, int from = 0)
{
    ChapterList list;
    // `from` shifts both numbers: n = 2 with from = 10 gives "c10" and "c11".
    for (int i = from; i < from + n; ++i)
        list.append(chapter(bookUrl, QStringLiteral("c%1").arg(i), QStringLiteral("Chapter %1").arg(i)));
    return list;
}

inline std::vector<Chapter> rows(const ChapterList &list)
{
    std::vector<Chapter> out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Works on a copy, so the chapters in the list keep their own index while the row gets its
        // position.
        Chapter c = *list[i];
        c.index = i;
        out.push_back(c);
    }
    return out;
}

} // namespace booktest
