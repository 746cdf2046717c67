/*
 * Hands libmpv's C functions to the program through a Qt plugin, as one static table behind the
 * MpvLib interface.
 */
#include "services/audio/MpvLib.h"

#include <QObject>

namespace {

class MpvPlugin : public QObject, public MpvLib
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderMpvLib_iid)
    Q_INTERFACES(MpvLib)
public:
    const MpvApi &api() const override
    {
        // The table is filled by position, so its order must follow the fields of MpvApi.
        static const MpvApi calls { &mpv_create, &mpv_initialize, &mpv_terminate_destroy, &mpv_set_option_string,
            &mpv_set_property_string, &mpv_command, &mpv_observe_property, &mpv_request_log_messages,
            &mpv_set_wakeup_callback, &mpv_wait_event, &mpv_error_string, &mpv_client_api_version };
        return calls;
    }
};

} // namespace

#include "MpvPlugin.moc"
