#pragma once

// Points the personal hub's routes at their pages: the hub itself, the settings, the
// information pages and the personal lists.
namespace MineScreens {
void install();
}
