#pragma once

// The screens of book-source management: binds their routes and points the list service's
// toasts, progress overlay and export exit at the app's.
namespace SourceScreens {

void install();

} // namespace SourceScreens
