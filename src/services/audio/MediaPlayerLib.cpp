#include "services/audio/MediaPlayerLib.h"

#include "context/AppContext.h"

#include <clocale>
#include <stdexcept>

#include <mpv/client.h>

namespace {
// Whether the library answered in this application context.
struct MpvState {
    bool initialized = false;
};
bool &initializedFlag()
{
    return AppContext::current().get<MpvState>().initialized;
}
} // namespace

void MediaPlayerLib::ensureInitialized()
{
    if (initializedFlag())
        return;
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *probe = mpv_create();
    if (!probe)
        throw std::runtime_error("the media player library cannot start");
    mpv_set_option_string(probe, "ao", "null");
    mpv_set_option_string(probe, "vo", "null");
    mpv_set_option_string(probe, "config", "no");
    const int rc = mpv_initialize(probe);
    mpv_terminate_destroy(probe);
    if (rc < 0)
        throw std::runtime_error(std::string("the media player library failed: ") + mpv_error_string(rc));
    initializedFlag() = true;
}

bool MediaPlayerLib::initialized()
{
    return initializedFlag();
}

QString MediaPlayerLib::version()
{
    const unsigned long v = mpv_client_api_version();
    return QStringLiteral("%1.%2").arg(v >> 16).arg(v & 0xffff);
}
