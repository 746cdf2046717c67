pragma ComponentBehavior: Bound
import QtQuick
import Reader.Shared

// The tap-zone editor over the reading view: it fades in and closes like the other panels.
Item {
    id: root

    property QtObject logic: null
    signal closed()

    opacity: 0
    Component.onCompleted: root.opacity = 1
    Behavior on opacity {
        NumberAnimation {
            duration: 300
        }
    }

    TapAreaWidget {
        anchors.fill: parent
        onCloseRequested: root.closed()
    }
}
