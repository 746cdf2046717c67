#pragma once

#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"
#include "ui/read3rd/engine/ReaderTheme.h"
#include "ui/read3rd/engine/ReaderThemeStyles.h"

#include <gtest/gtest.h>

// A fresh data folder and preferences per test; light mode unless a test says otherwise.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Prefs::reset();
        FsEntities::initDirsSync();
        PrefsSystem::themeMode(ThemeMode::light);
    }
    void TearDown() override { Prefs::reset(); }

    // A theme whose text is set in one real font, so that layout is exact and repeatable.
    static ReaderTheme heiTheme()
    {
        ReaderTheme theme = ReaderThemeExt::normal();
        auto &doc = theme.doc();
        doc["global"]["attributes"]["fontFamily"] = "hei";
        return theme;
    }
};
