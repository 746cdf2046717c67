#pragma once

// Work the first frame needs that no start-up step feeds, begun on the thread pool right after the
// application object, so that it runs beside the steps and the root view's load instead of on the
// way of the UI thread or of the QML loader thread, which the UI thread waits for.
namespace StartWarmUp {

// Sets up the font database (fontconfig reads its configuration and the font list) and the
// fallback fonts of the first screen's texts, and draws the home tabs' SVG icons, which loads the
// SVG image plugin. The database, the fallbacks and the plugin are shared by all threads (a thread
// that needs one sooner waits for it); an icon asked for before it is drawn is drawn by its request.
// Beside that, loads the plugins of the Qt Quick modules the first page imports (the controls, their
// Material and basic styles, the templates, ...): the QML loader thread, whose compile of the first
// page the UI thread waits for, then finds them loaded instead of loading them itself.
void begin();

// Lays out a line of the interface's language in each font size and weight of the first page's
// texts. Meant for the UI thread while it waits for the first page's compile: Qt keeps font engines
// per thread, so the page then finds its fonts loaded instead of loading them while it is made.
// It does not yield to the event loop, which would run work queued for after the first frame.
void layOutFirstFonts();

} // namespace StartWarmUp
