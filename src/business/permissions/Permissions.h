#pragma once

#include <QCoroTask>

// Kinds of runtime permission the screens ask for before touching files, the camera, the
// microphone or the network.
enum class PermissionKind {
    storage,
    manageExternalStorage,
    photos,
    camera,
    microphone,
    notification,
    audio,
    nearbyDevices
};

class Permissions
{
public:
    // Completes with true when the operation may go on. The desktop grants every kind at once
    // and asks nothing.
    static QCoro::Task<bool> checkAndRequestPermission(PermissionKind kind);
};
