#include "business/prefs/qml/PrefGroups.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsKeys.h"
#include "fs/FsEntities.h"

#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace {

// Another value of the same type, for a write that must show.
template <typename T> T another(const T &v)
{
    if constexpr (std::is_same_v<T, bool>)
        return !v;
    else if constexpr (std::is_same_v<T, int>)
        return v == 1 ? 2 : 1;
    else if constexpr (std::is_same_v<T, double>)
        return v == 0.5 ? 0.25 : 0.5;
    else if constexpr (std::is_same_v<T, QString>)
        return v + QStringLiteral("x");
    else if constexpr (std::is_same_v<T, QColor>)
        return v == QColor(Qt::red) ? QColor(Qt::blue) : QColor(Qt::red);
    else
        return static_cast<T>(int(v) == 1 ? 2 : 1);
}

template <typename T> QVariant shown(const T &v)
{
    if constexpr (std::is_enum_v<T>)
        return int(v);
    else
        return QVariant::fromValue(v);
}

} // namespace

// Every row of the table: a write through its typed accessor shows in its group under its
// name (so the row listens to the key the accessor writes).
TEST(PrefGroups, EveryRowFollowsItsAccessor)
{
    FsEntities::initDirsSync();
    PrefGroups &groups = PrefGroups::instance();
#define CHECK_ROW(groupName, Accessors, name, Type, key)                                                               \
    {                                                                                                                  \
        QQmlPropertyMap *map = groups.group(QStringLiteral(#groupName));                                               \
        ASSERT_NE(map, nullptr) << #groupName;                                                                         \
        EXPECT_EQ(map->value(QStringLiteral(#name)), shown<Type>(Accessors::name())) << #name;                         \
        Accessors::name(another<Type>(Accessors::name()));                                                             \
        EXPECT_EQ(map->value(QStringLiteral(#name)), shown<Type>(Accessors::name())) << #name << " after a write";     \
    }
    READER_PREF_KEYS(CHECK_ROW)
#undef CHECK_ROW
}

// A font-size change reaches the bindings of the font size and no other; a write from QML
// keeps the accessor's bounds.
TEST(PrefGroups, AChangeReachesOnlyTheBindingsOfItsProperty)
{
    FsEntities::initDirsSync();
    PrefsReadLayoutOld::fontSize(18);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Reader.Prefs
        Item {
            property var runs: ({ size: 0, spacing: 0, flip: 0 })
            function count(name, value) { runs[name] += 1; return value }
            property int size: count("size", PrefGroups.readLayout.fontSize)
            property int spacing: count("spacing", PrefGroups.readLayout.lineSpacing)
            property int flip: count("flip", PrefGroups.readLayout.flip)
            function setSize(v) { PrefGroups.readLayout.fontSize = v }
        })",
        QUrl(QStringLiteral("qrc:/groups.qml")));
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

// After the container was closed and opened again (a restore), a refresh listens anew.
TEST(PrefGroups, RefreshFollowsAReopenedContainer)
{
    FsEntities::initDirsSync();
    PrefGroups &groups = PrefGroups::instance();
    PrefsReadLayoutOld::fontSize(20);
    Prefs::reset();
    PrefsReadLayoutOld::fontSize(21);
    groups.refresh();
    EXPECT_EQ(groups.readLayout()->value(QStringLiteral("fontSize")).toInt(), 21);
    PrefsReadLayoutOld::fontSize(22);
    EXPECT_EQ(groups.readLayout()->value(QStringLiteral("fontSize")).toInt(), 22);
}
