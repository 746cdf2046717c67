#pragma once

#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"

#include <gtest/gtest.h>

#include <memory>

// A screen test in English on its own home: folders, preferences, the app's texts and theme set up,
// a window of QML on request, the databases checked at the end.
class ScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        Prefs::setupSync();
        PrefsSystem::locale(LocaleId { "en", "US" });
        AppTranslation::install();
        AppTheme::install();
    }
    void TearDown() override
    {
        window.reset();
        engine.reset();
        testsupport::await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }

    // Builds `qml` (a window) with the app's QML modules.
    void showWindow(const QByteArray &qml)
    {
        engine = makeEngine();
        window = createFromText(*engine, qml);
        ASSERT_TRUE(window);
        testsupport::drainEvents();
    }

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> window;
};
