#pragma once

// The reading settings, font, backdrop, default-cover, image-picker, app-icon, tap-area and markdown pages.
namespace PersonaliseScreens {

// Points the routes at their pages; start-up calls it before the root view loads.
void install();

} // namespace PersonaliseScreens
