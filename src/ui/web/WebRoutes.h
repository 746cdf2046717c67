#pragma once

#include <functional>

class WebviewLogic;

// Points the route "/web" at the web view page; `connect` ties each controller the route makes
// to the app (its questions to the dialog host).
namespace WebRoutes {
void install(std::function<void(WebviewLogic &)> connect);
}
