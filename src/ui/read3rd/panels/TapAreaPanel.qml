pragma ComponentBehavior: Bound
import QtQuick
import Reader.Shared
import Reader.Read3rdPanels

// The tap-zone editor over the reading view: it fades in and closes like the other panels.
Item {
    id: root

    // Handed to every panel; the tap zones keep their own controller.
    required property ReaderPanelsLogic panels
    signal closed

    opacity: 0
    Component.onCompleted: root.opacity = 1
    Behavior on opacity  {
        NumberAnimation {
            duration: 300
        }
    }

    TapAreaWidget {
        anchors.fill: parent
        onCloseRequested: root.closed()
    }
}
