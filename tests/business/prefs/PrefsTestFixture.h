#pragma once

#include "business/prefs/Prefs.h"
#include "fs/FsEntities.h"

#include <QFile>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>

// A fresh data folder and preferences container per test.
class PrefsTest : public ::testing::Test
{
protected:
    void SetUp() override { FsEntities::initDirsSync(); }

    Prefs &prefs() { return Prefs::instance(); }
    void store(const std::string &key, ordered_json value) { prefs().box.write(key, std::move(value)); }
    std::optional<ordered_json> stored(const std::string &key) { return prefs().box.read(key); }
    // The whole file as written to disk.
    ordered_json fileContent()
    {
        prefs().box.flush();
        QFile f(prefs().box.filePath());
        if (!f.open(QIODevice::ReadOnly))
            return nullptr;
        const QByteArray bytes = f.readAll();
        return ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    }
};

// One row of a table of reads: a name, the getter (as a variant) and the expected value.
struct ReadCase {
    const char *name;
    std::function<QVariant()> get;
    QVariant expected;
};

// One row of a table of stored values read back: stored JSON, getter, expected value.
struct StoredCase {
    const char *name;
    const char *key;
    ordered_json stored;
    std::function<QVariant()> get;
    QVariant expected;
};

// One row of a table of writes: the setter call, the key and the JSON it must hold.
struct WriteCase {
    const char *name;
    std::function<void()> set;
    const char *key;
    ordered_json expected;
};

inline void checkReads(const std::vector<ReadCase> &cases)
{
    for (const auto &c : cases)
        EXPECT_EQ(c.get(), c.expected) << c.name;
}

inline void checkStored(PrefsTest *, const std::vector<StoredCase> &cases)
{
    for (const auto &c : cases) {
        Prefs::instance().box.write(c.key, c.stored);
        EXPECT_EQ(c.get(), c.expected) << c.name << " (stored " << c.stored.dump() << ")";
    }
}

inline void checkWrites(const std::vector<WriteCase> &cases)
{
    for (const auto &c : cases) {
        c.set();
        const auto v = Prefs::instance().box.read(c.key);
        ASSERT_TRUE(v.has_value()) << c.name;
        EXPECT_EQ(v->dump(), c.expected.dump()) << c.name;
    }
}
