import QtQuick

// Calls `tapped` when exactly two pointers are down on the screen.
Item {
    id: detector
    anchors.fill: parent
    signal tapped

    PinchHandler {
        target: null
        minimumPointCount: 2
        maximumPointCount: 2
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: {
            if (active)
                detector.tapped();
        }
    }
}
