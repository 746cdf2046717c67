/*
 * Fetches the table of libmpv calls from its plugin once per process and proves, once per
 * application context, that a player can start. The table pointer is shared by the process while
 * the success flag belongs to the context, so a new context probes again without loading again.
 */
#include "services/audio/MediaPlayerLib.h"

#include "context/AppContext.h"
#include "core/PluginLoad.h"
#include "services/audio/MpvLib.h"

#include <clocale>
#include <stdexcept>

namespace {
// Whether the library answered in this application context.
struct MpvState {
    bool initialized = false;
};
bool &initializedFlag()
{
    return AppContext::current().get<MpvState>().initialized;
}

struct MpvError : std::runtime_error {
    explicit MpvError(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};

const MpvApi *s_api = nullptr;
} // namespace

const MpvApi &MpvLib::get()
{
    if (!s_api)
        s_api = &appPlugin<MpvLib, MpvError>(QStringLiteral(READER_MPV_PLUGIN_NAME),
            QStringLiteral(READER_MPV_PLUGIN_DIR), QStringLiteral("the media player is"))
                     .api();
    return *s_api;
}

bool MpvLib::loaded()
{
    return s_api != nullptr;
}

void MediaPlayerLib::prepare()
{
    std::setlocale(LC_NUMERIC, "C");
}

void MediaPlayerLib::ensureInitialized()
{
    if (initializedFlag())
        return;
    // Repeated here because libmpv refuses to create a handle under another number format.
    prepare();
    const MpvApi &mpv = MpvLib::get();
    mpv_handle *probe = mpv.create();
    if (!probe)
        throw std::runtime_error("the media player library cannot start");
    mpv.setOptionString(probe, "ao", "null");
    mpv.setOptionString(probe, "vo", "null");
    mpv.setOptionString(probe, "config", "no");
    const int rc = mpv.initialize(probe);
    // Destroyed before rc is examined, so success and failure both free the probe.
    mpv.terminateDestroy(probe);
    if (rc < 0)
        throw std::runtime_error(std::string("the media player library failed: ") + mpv.errorString(rc));
    // Reached only on success, so a failed check is tried again on the next call.
    initializedFlag() = true;
}

bool MediaPlayerLib::initialized()
{
    return initializedFlag();
}

QString MediaPlayerLib::version()
{
    const unsigned long v = MpvLib::get().clientApiVersion();
    // The major number sits above the low 16 bits: 0x20001 gives "2.1".
    return QStringLiteral("%1.%2").arg(v >> 16).arg(v & 0xffff);
}
