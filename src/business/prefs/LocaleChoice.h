#pragma once

#include "business/prefs/PrefsTypes.h"

#include <QLocale>

// The supported locale nearest `system`: Chinese in its script, English for any other language,
// simplified Chinese where the system names none ("C"). With no stored choice the interface
// takes the one nearest the system's locale (LC_ALL, LC_MESSAGES, LANG).
LocaleId nearestSupportedLocale(const QLocale &system);
