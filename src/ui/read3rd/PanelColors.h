#pragma once

#include <QVariantMap>

class Reader3rdLogic;

// The colour roles of the reader's bars and panels by name, plus "dark": the scheme seeded from
// the reading theme, else the app's.
QVariantMap panelColorsOf(const Reader3rdLogic *logic);
