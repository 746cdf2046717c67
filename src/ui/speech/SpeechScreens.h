#pragma once

// Routes the read-aloud screens to their pages.
namespace SpeechScreens {
void install();
}
