#pragma once

#include <QString>

// The media player library (libmpv), loaded as a plugin when a player is first made.
class MediaPlayerLib
{
public:
    // At start-up: sets LC_NUMERIC to "C" (libmpv refuses other number formats); loads nothing.
    static void prepare();
    // Loads the library and checks that a player can be created. Throws when it cannot start.
    static void ensureInitialized();
    static bool initialized();
    static QString version();
};
