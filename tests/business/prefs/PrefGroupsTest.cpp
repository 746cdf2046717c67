#include "business/prefs/qml/PrefGroups.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsKeys.h"
#include "business/prefs/qml/PrefQmlValue.h"
#include "fs/FsEntities.h"

#include <QColor>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <type_traits>

namespace {

// Another value of the same type, inside the bounds of every key of that type.
template <typename T> T another(const T &v)
{
    if constexpr (PrefQml::IsOptional<T>::value) {
        using Inner = typename T::value_type;
        return v ? T(another<Inner>(*v)) : T(Inner {});
    } else if constexpr (std::is_same_v<T, bool>)
        return !v;
    else if constexpr (std::is_integral_v<T>)
        return v < 1000 ? v + 1 : v - 1;
    else if constexpr (std::is_floating_point_v<T>)
        return v > 1.0 ? v + 0.25 : v - 0.25;
    else if constexpr (std::is_same_v<T, QString>)
        return v + QStringLiteral("x");
    else if constexpr (std::is_same_v<T, QColor>)
        return v == QColor(Qt::red) ? QColor(Qt::blue) : QColor(Qt::red);
    else if constexpr (std::is_same_v<T, QStringList>)
        return v + QStringList { QStringLiteral("a,b"), QStringLiteral("c") };
    else if constexpr (std::is_same_v<T, LocaleId>)
        return v.languageCode == QLatin1String("en") ? LocaleId { "zh", "HK" } : LocaleId { "en", "US" };
    else if constexpr (std::is_same_v<T, HotKey>) {
        HotKey k = v;
        k.scope = v.scope == HotKey::Scope::system ? HotKey::Scope::inapp : HotKey::Scope::system;
        return k;
    } else
        return static_cast<T>(int(v) == 1 ? 2 : 1);
}

// Writes through QML as a screen does.
class QmlWriter
{
public:
    QmlWriter()
        : m_component(&m_engine)
    {
        m_component.setData(R"(
            import QtQuick
            import Reader.Prefs
            QtObject {
                function assign(group, name, value) { PrefGroups[group][name] = value }
                function assignNaN(group, name) { PrefGroups[group][name] = NaN }
            })",
            QUrl(QStringLiteral("qrc:/writer.qml")));
        m_root.reset(m_component.create());
        EXPECT_NE(m_root, nullptr) << m_component.errorString().toStdString();
    }
    void assign(const QString &group, const QString &name, const QVariant &value)
    {
        QMetaObject::invokeMethod(
            m_root.get(), "assign", Q_ARG(QVariant, group), Q_ARG(QVariant, name), Q_ARG(QVariant, value));
    }
    void assignNaN(const QString &group, const QString &name)
    {
        QMetaObject::invokeMethod(m_root.get(), "assignNaN", Q_ARG(QVariant, group), Q_ARG(QVariant, name));
    }

private:
    QQmlEngine m_engine;
    QQmlComponent m_component;
    std::unique_ptr<QObject> m_root;
};

// Bindings over three keys of the layout group that count their runs.
constexpr const char *kCountedBindings = R"(
    import QtQuick
    import Reader.Prefs
    Item {
        property var runs: ({ size: 0, spacing: 0, flip: 0 })
        function count(name, value) { runs[name] += 1; return value }
        property int size: count("size", PrefGroups.readLayout.fontSize)
        property int spacing: count("spacing", PrefGroups.readLayout.lineSpacing)
        property int flip: count("flip", PrefGroups.readLayout.flip)
        function setSize(v) { PrefGroups.readLayout.fontSize = v }
    })";

// A shown value to compare: an unset boss key reads as a default with a fresh identifier
// each time, so identifiers are left out.
QVariant comparable(const QVariant &v)
{
    if (v.typeId() != QMetaType::QString || !v.toString().startsWith(QLatin1Char('{')))
        return v;
    auto json = ordered_json::parse(v.toString().toStdString(), nullptr, false);
    if (json.is_object())
        json.erase("identifier");
    return QString::fromStdString(json.dump());
}

ordered_json stored(const char *key)
{
    return Prefs::instance().box.read(key).value_or(ordered_json("<absent>"));
}

} // namespace

// Every row of the key table: a write through the typed accessor shows in the group, and a
// write of the same value through the group (from QML) stores exactly what the accessor
// stores and reads back alike.
TEST(PrefGroups, EveryKeyReadsAndWritesAlikeThroughGroupAndAccessor)
{
    FsEntities::initDirsSync();
    PrefGroups &groups = PrefGroups::instance();
    QmlWriter qml;
    int rows = 0;
    // Rows whose accessors are written by hand are checked below; a getter-only row is written
    // through its form.
#define CHECK_ROW(grp, Class, name, key, access, ...) CHECK_ROW_##access(grp, Class, name, key, __VA_ARGS__)
#define CHECK_ROW_manual(...)
#define CHECK_ROW_gen(grp, Class, name, key, ...) CHECK_BODY(grp, Class, name, key, Class::name(sample))
#define CHECK_ROW_getter(grp, Class, name, key, ...)                                                                   \
    CHECK_BODY(grp, Class, name, key, PrefForm::set<__VA_ARGS__>(key, sample))
#define CHECK_BODY(grp, Class, name, key, WRITE)                                                                       \
    {                                                                                                                  \
        SCOPED_TRACE(#name);                                                                                           \
        ++rows;                                                                                                        \
        QQmlPropertyMap *map = groups.group(QStringLiteral(#grp));                                                     \
        ASSERT_NE(map, nullptr);                                                                                       \
        const auto shownNow = [&] { return comparable(map->value(QStringLiteral(#name))); };                           \
        const auto readNow = [] { return comparable(PrefQml::toQml(Class::name())); };                                 \
        EXPECT_EQ(shownNow(), readNow());                                                                              \
        const auto before = Class::name();                                                                             \
        const auto sample = another(before);                                                                           \
        WRITE;                                                                                                         \
        EXPECT_NE(readNow(), comparable(PrefQml::toQml(before))) << "the sample changes the value";                    \
        EXPECT_EQ(shownNow(), readNow()) << "after an accessor write";                                                 \
        const ordered_json byAccessor = stored(key);                                                                   \
        const QVariant shown = PrefQml::toQml(Class::name());                                                          \
        Prefs::instance().box.remove(key);                                                                             \
        EXPECT_EQ(shownNow(), readNow()) << "after a removal";                                                         \
        qml.assign(QStringLiteral(#grp), QStringLiteral(#name), shown);                                                \
        EXPECT_EQ(stored(key), byAccessor) << "the same stored form from QML";                                         \
        EXPECT_EQ(readNow(), comparable(shown));                                                                       \
        EXPECT_EQ(shownNow(), comparable(shown));                                                                      \
    }
    READER_PREF_KEYS(CHECK_ROW)
#undef CHECK_BODY
#undef CHECK_ROW_getter
#undef CHECK_ROW_gen
#undef CHECK_ROW_manual
#undef CHECK_ROW
    EXPECT_GT(rows, 100);
}

// The two voice rows share one accessor: the group shows each key as stored.
TEST(PrefGroups, VoiceRowsShowTheirOwnKeys)
{
    FsEntities::initDirsSync();
    PrefGroup *control = PrefGroups::instance().group(QStringLiteral("readControl"));
    PrefsReadControl::accessibleNavigation = [] { return false; };
    PrefsReadControl::speechVoice(QStringLiteral("plain"));
    PrefsReadControl::accessibleNavigation = [] { return true; };
    PrefsReadControl::speechVoice(QStringLiteral("accessible"));
    EXPECT_EQ(control->value(QStringLiteral("speechVoice")).toString(), QStringLiteral("plain"));
    EXPECT_EQ(control->value(QStringLiteral("speechAccessibleVoice")).toString(), QStringLiteral("accessible"));
    QmlWriter().assign(QStringLiteral("readControl"), QStringLiteral("speechAccessibleVoice"), QStringLiteral("qml"));
    EXPECT_EQ(PrefsReadControl::speechVoice(), QStringLiteral("qml"));
}

// A write from QML keeps the bounds of the key's setter; a value of the wrong kind is refused
// and the property goes back to the stored value.
TEST(PrefGroups, QmlWritesKeepTheSetterBounds)
{
    FsEntities::initDirsSync();
    PrefGroups &groups = PrefGroups::instance();
    QmlWriter qml;
    const struct {
        const char *group, *name;
        QVariant written;
        const char *key;
        ordered_json expected; // "<absent>": nothing stored
    } rows[] = {
        { "readLayout", "fontSize", 99, "fontSize", 50 },
        { "readLayout", "fontSize", 0, "fontSize", 6 },
        { "readLayout", "fontSize", 1e300, "fontSize", 50 },
        { "readLayout", "fontSize", 20.6, "fontSize", 21 },
        { "readLayout", "fontSize", QStringLiteral("big"), "fontSize", 21 },
        { "readLayout", "fontSize", true, "fontSize", 21 },
        { "readLayout", "flipAutoSpeed", 20, "flipAutoSpeed", 9 },
        { "readLayout", "flip", 99, "flip", "<absent>" },
        { "readLayout", "flip", QStringLiteral("cover"), "flip", "cover" },
        { "readLayout", "flip", 4, "flip", "scroll" },
        { "readLayout", "cleanMode", 1, "cleanMode", "<absent>" },
        { "system", "brightness", 5, "brightness", 1.0 },
        { "system", "brightness", 0, "brightness", 0.1 },
        { "system", "windowWidth", 10, "windowWidth", 375.0 },
        { "system", "locale", QStringLiteral("en_US"), "locale", "en_US" },
        { "system", "locale", QStringLiteral(""), "locale", "en_US" },
        { "system", "bossKey", QStringLiteral("{not json"), "bossKey", "<absent>" },
        { "system", "bossKey", QString(QStringLiteral("[").repeated(100000)), "bossKey", "<absent>" },
        { "readControl", "chapterMaxLen", 1000, "chapterMaxLen", 5000 },
        { "readControl", "areaShown", true, "areaShown", true },
        { "readControl", "speechPitch", QStringLiteral("1.5"), "speechPitch", "<absent>" },
        { "readTheme", "lightForegroundColor", QStringLiteral("#ff0000"), "lightForegroundColor", 0xFFFF0000u },
        { "readTheme", "lightForegroundColor", QStringLiteral("no colour"), "lightForegroundColor", 0xFFFF0000u },
        { "readAction", "actionCenter", 8, "actionCenter", "<absent>" },
        { "readAction", "actionCenter", 6, "actionCenter", 6 },
        { "other", "shelfGridCount", 12, "shelfGridCount", 8 },
        { "other", "collation", 1, "collation", 1 },
        { "other", "collation", QVariant::fromValue(nullptr), "collation", -1 },
        { "other", "addToGroup", true, "addToGroup", true },
        { "other", "addToGroup", QVariant::fromValue(nullptr), "addToGroup", nullptr },
        { "other", "selectedSources", QStringList { "a,b", "c" }, "selectedSources", "a%2Cb,c" },
        { "other", "selectedSources", QVariantList { 1, 2 }, "selectedSources", "a%2Cb,c" },
        { "other", "lastSync", 1700000000123.0, "lastSync", 1700000000123LL },
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.group) + "." + r.name + " = " + r.written.toString().left(20).toStdString());
        qml.assign(QString::fromLatin1(r.group), QString::fromLatin1(r.name), r.written);
        EXPECT_EQ(stored(r.key), r.expected);
        // The property shows what the accessor reads, not what was written.
        PrefGroup *map = groups.group(QString::fromLatin1(r.group));
        const QVariant shown = map->value(QString::fromLatin1(r.name));
        for (const auto &e : map->entries()) {
            if (e.name == QLatin1String(r.name)) {
                EXPECT_EQ(comparable(shown), comparable(e.read()));
            }
        }
    }
    qml.assignNaN(QStringLiteral("readControl"), QStringLiteral("speechSpeed"));
    EXPECT_EQ(stored("speechSpeed"), "<absent>");
    // No property beyond the table's.
    qml.assign(QStringLiteral("readLayout"), QStringLiteral("fontSiz"), 30);
    EXPECT_FALSE(groups.readLayout()->contains(QStringLiteral("fontSiz")));
    EXPECT_FALSE(Prefs::instance().box.contains("fontSiz"));
}

// A font-size change reaches the bindings of the font size and no other; a write from QML
// keeps the accessor's bounds.
TEST(PrefGroups, AChangeReachesOnlyTheBindingsOfItsProperty)
{
    FsEntities::initDirsSync();
    PrefsReadLayoutOld::fontSize(18);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kCountedBindings, QUrl(QStringLiteral("qrc:/groups.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    auto runs = [&](const char *name) { return root->property("runs").toMap().value(QLatin1String(name)).toInt(); };
    EXPECT_EQ(root->property("size").toInt(), 18);
    EXPECT_EQ(runs("size"), 1);

    PrefsReadLayoutOld::fontSize(24);
    EXPECT_EQ(root->property("size").toInt(), 24);
    EXPECT_EQ(runs("size"), 2);
    EXPECT_EQ(runs("spacing"), 1);
    EXPECT_EQ(runs("flip"), 1);

    PrefsReadLayoutOld::fontSize(24); // the same value again: nothing to lay out
    PrefsReadLayout::flip(FlipMode::cover);
    EXPECT_EQ(runs("size"), 2);
    EXPECT_EQ(root->property("flip").toInt(), int(FlipMode::cover));

    QMetaObject::invokeMethod(root.get(), "setSize", Q_ARG(QVariant, 99));
    EXPECT_EQ(PrefsReadLayoutOld::fontSize(), 50); // bounded as the accessor bounds it
    EXPECT_EQ(root->property("size").toInt(), 50);
    EXPECT_EQ(runs("spacing"), 1);
}

namespace {
// Bindings over three keys that count their runs, and the keys the container announced.
class BulkChange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        PrefsReadLayoutOld::fontSize(20);
        PrefsReadLayoutOld::lineSpacing(30);
        PrefsReadLayout::flip(FlipMode::cover);
        Prefs::instance().box.write("unrelated", 1);
        Prefs::instance().box.flush();
        m_path = Prefs::instance().box.filePath();
        m_component = std::make_unique<QQmlComponent>(&m_engine);
        m_component->setData(kCountedBindings, QUrl(QStringLiteral("qrc:/bulk.qml")));
        m_root.reset(m_component->create());
        ASSERT_NE(m_root, nullptr) << m_component->errorString().toStdString();
        m_listener
            = Prefs::instance().box.listen([this] { m_heard.push_back(Prefs::instance().box.lastChange().first); });
    }
    void TearDown() override { Prefs::instance().box.removeListener(m_listener); }

    int runs(const char *name) const { return m_root->property("runs").toMap().value(QLatin1String(name)).toInt(); }
    // The preferences file as another program (a restore) leaves it.
    void replaceFile(const QByteArray &json)
    {
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    }

    QQmlEngine m_engine;
    std::unique_ptr<QQmlComponent> m_component;
    std::unique_ptr<QObject> m_root;
    int m_listener = 0;
    QString m_path;
    std::vector<std::string> m_heard;
};
} // namespace

// The three ways a whole store changes at once announce exactly the keys whose value changed;
// the bindings of the unchanged keys do not run again, and nobody has to ask the groups.
TEST_F(BulkChange, ReplaceAllAnnouncesExactlyTheChangedKeys)
{
    KeyValueBox &box = Prefs::instance().box;
    ordered_json next = box.map();
    next["fontSize"] = 26;
    next["added"] = "x";
    next.erase("unrelated");
    ASSERT_TRUE(box.replaceAll(next));
    EXPECT_EQ(m_heard, (std::vector<std::string> { "fontSize", "added", "unrelated" }));
    EXPECT_EQ(m_root->property("size").toInt(), 26);
    EXPECT_EQ(runs("size"), 2);
    EXPECT_EQ(runs("spacing"), 1);
    EXPECT_EQ(runs("flip"), 1);
    EXPECT_FALSE(box.replaceAll(ordered_json::array({ 1 })));
    EXPECT_EQ(box.read("fontSize"), ordered_json(26)) << "a refused replacement changes nothing";
}

TEST_F(BulkChange, ReloadOfTheFileAnnouncesExactlyTheChangedKeys)
{
    replaceFile(R"({"fontSize":20,"lineSpacing":30,"flip":"pan","unrelated":1})");
    Prefs::instance().box.reopen();
    EXPECT_EQ(m_heard, (std::vector<std::string> { "flip" }));
    EXPECT_EQ(m_root->property("flip").toInt(), int(FlipMode::pan));
    EXPECT_EQ(runs("size"), 1);
    EXPECT_EQ(runs("flip"), 2);
}

// A restore replaces the file while the container is closed; the next use reads it.
TEST_F(BulkChange, ResetAndRestoreReachTheGroupsWithoutACall)
{
    Prefs::reset();
    replaceFile(R"({"fontSize":32,"lineSpacing":30})");
    EXPECT_EQ(PrefsReadLayoutOld::fontSize(), 32);
    EXPECT_EQ(m_heard, (std::vector<std::string> { "fontSize", "flip", "unrelated" }));
    EXPECT_EQ(m_root->property("size").toInt(), 32);
    EXPECT_EQ(m_root->property("flip").toInt(), int(FlipMode::simulation)) << "a key that went reads as its default";
    EXPECT_EQ(runs("spacing"), 1);
    // Still listening: a later write shows as before.
    PrefsReadLayoutOld::fontSize(33);
    EXPECT_EQ(m_root->property("size").toInt(), 33);
}
