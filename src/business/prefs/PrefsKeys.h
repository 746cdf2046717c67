#pragma once

// The key table (PrefsTable.h) with every operation set its rows belong to.
#include "PrefsOther.h"
#include "PrefsRead.h"
#include "PrefsSystem.h"
#include "PrefsTable.h"
