#pragma once

class SourceService;

// The screens of book-source management: binds their routes and their dialogs' files, and points
// the list service's export exit at the app's.
namespace SourceScreens {

void install();
// The files the app's dialog host shows the source service's requests in.
void installDialogs();
// Connects the service's dialogs, toasts and progress overlay to the app's; the list route does
// it when it first makes the service.
void connectService(SourceService &service);

} // namespace SourceScreens
