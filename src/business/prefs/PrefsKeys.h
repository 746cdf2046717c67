#pragma once

// The key table (PrefsTable.h) with every operation set its rows belong to.
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "business/prefs/PrefsTable.h"
