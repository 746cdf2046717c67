#pragma once

#include <QtPlugin>

#include <mpv/client.h>

// The libmpv calls the app makes.
struct MpvApi {
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminateDestroy;
    decltype(&::mpv_set_option_string) setOptionString;
    decltype(&::mpv_set_property_string) setPropertyString;
    decltype(&::mpv_command) command;
    decltype(&::mpv_observe_property) observeProperty;
    decltype(&::mpv_request_log_messages) requestLogMessages;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback;
    decltype(&::mpv_wait_event) waitEvent;
    decltype(&::mpv_error_string) errorString;
    decltype(&::mpv_client_api_version) clientApiVersion;
};

// libmpv lives in a plugin, loaded when a player is first needed, so that a start without
// read-aloud never maps it.
class MpvLib
{
public:
    virtual ~MpvLib() = default;
    virtual const MpvApi &api() const = 0;

    // The calls, the plugin loaded on first use; throws std::runtime_error when it cannot load.
    static const MpvApi &get();
    // Whether the plugin is loaded in this process.
    static bool loaded();
};

#define ReaderMpvLib_iid "com.brevan.reader.MpvLib/1"
Q_DECLARE_INTERFACE(MpvLib, ReaderMpvLib_iid)
