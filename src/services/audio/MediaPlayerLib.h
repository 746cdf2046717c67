#pragma once

#include <QString>

// The media player library (libmpv), readied once at start-up.
class MediaPlayerLib
{
public:
    // Sets LC_NUMERIC to "C" (libmpv refuses other number formats) and checks that a player
    // can be created. Throws when the library cannot start.
    static void ensureInitialized();
    static bool initialized();
    static QString version();
};
