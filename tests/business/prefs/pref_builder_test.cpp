/*
 * Loads a small QML scene with both builder types and counts how often each creates its content.
 * Writes to the preferences then drive the rebuilds, and the counters on the root item carry the
 * result back to C++.
 */
#include "business/prefs/Prefs.h"
#include "fs/FsEntities.h"

#include "tests/support/TestUtil.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

// A statically linked QML plugin has to be imported by name, or the Reader.Prefs import cannot be
// resolved.
Q_IMPORT_QML_PLUGIN(Reader_PrefsPlugin)

TEST(PrefBuilder, RebuildsOnlyForItsKeys)
{
    FsEntities::initDirsSync();
    Prefs::instance();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Reader.Prefs
        Item {
            property int builds: 0
            property int singleBuilds: 0
            MultiPrefBuilder {
                prefKeys: ["brightness", "useSystemBrightness"]
                builder: Component { Item { Component.onCompleted: builds++ } }
            }
            PrefBuilder {
                prefKey: "fontSize"
                builder: Component { Item { Component.onCompleted: singleBuilds++ } }
            }
        })",
        QUrl(QStringLiteral("qrc:/test.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    EXPECT_EQ(root->property("builds").toInt(), 1);
    Prefs &p = Prefs::instance();
    p.writeReal("brightness", 0.5);
    p.writeBool("useSystemBrightness", false);
    p.writeInt("fontSize", 12);
    testsupport::drainEvents();
    // One build at creation plus one for each of the two keys written makes 3; the fontSize write
    // adds nothing here.
    EXPECT_EQ(root->property("builds").toInt(), 3);
    EXPECT_EQ(root->property("singleBuilds").toInt(), 2);
    root.reset();
    p.writeReal("brightness", 0.7); // after removal: nothing happens
}
