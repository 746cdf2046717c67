#pragma once

// Routes the source editor ("/source/edit") and the debug page ("/source/debug") to their pages.
namespace SourceEditScreens {
void install();
}
