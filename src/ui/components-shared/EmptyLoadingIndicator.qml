import QtQuick
import QtQuick.Controls

// A full-width box, 60 % of the window high, with a spinning indicator in its centre.
Item {
    id: root
    implicitWidth: root.parent ? root.parent.width : 0
    implicitHeight: root.Window.height * 0.6

    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        running: root.visible
    }
}
