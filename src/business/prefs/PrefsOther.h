#pragma once

#include "business/prefs/PrefsTable.h"
#include "business/prefs/PrefsTypes.h"

#include <QStringList>

#include <optional>

// Library-side settings and remembered values: home layout, shelf, discovery, search, sync.
// Sets of texts keep their first-seen order.
class PrefsOther
{
public:
    READER_PREF_ACCESSORS(READER_PREFS_OTHER)
};
