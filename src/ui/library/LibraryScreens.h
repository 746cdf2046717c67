#pragma once

// The routes of the library screens; start-up installs them.
namespace LibraryScreens {

// Points the routes of these screens at their pages and bindings.
void install();

} // namespace LibraryScreens
