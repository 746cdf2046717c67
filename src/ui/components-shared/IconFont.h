#pragma once

#include <QString>

// The bundled icon font, which the Icon item draws its named icons from.
namespace IconFont {

// The font's family name.
QString family();

// Adds the font to the application's fonts, once per process; a second caller waits for the
// first. Safe on any thread. Returns false when the font could not be read.
bool ensureLoaded();

} // namespace IconFont
