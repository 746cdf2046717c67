#pragma once

#include <QCoroTask>

class PersistentCookieJar;

// The app's HTTP client wrapper.
class NM
{
public:
    // Prints "--> NM setup" and takes over the persistent cookie jar.
    static QCoro::Task<void> setup();
    static PersistentCookieJar *cookieJar();
};
