#pragma once

// Points the route "/discovery" at the discovery page.
namespace DiscoveryRoutes {
void install();
}
