#pragma once

// Points the route "/web" at the web view page.
namespace WebRoutes {
void install();
}
