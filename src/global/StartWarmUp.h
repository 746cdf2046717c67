#pragma once

// Work the first frame needs that no start-up step feeds, begun on the thread pool right after the
// application object, so that it runs beside the steps and the root view's load instead of on the
// way of the UI thread or of the QML loader thread, which the UI thread waits for.
namespace StartWarmUp {

// Sets up the font database (fontconfig reads its configuration and the font list) and the
// fallback fonts of the first screen's texts, and draws the home tabs' SVG icons, which loads the
// SVG image plugin. The database, the fallbacks and the plugin are shared by all threads (a thread
// that needs one sooner waits for it); an icon asked for before it is drawn is drawn by its request.
void begin();

// Connects to the session bus on the thread pool: the theme's step reads the desktop's colour
// scheme over it, and the connection is mostly waiting for the bus.
void connectSessionBus();

} // namespace StartWarmUp
