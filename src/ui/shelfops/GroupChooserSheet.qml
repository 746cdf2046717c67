pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.ShelfOps

// The groups page in a bottom sheet, 80% of the window's height; a pick answers that group's
// id.
Popup {
    id: root

    required property GroupAsk request

    objectName: "groupChooserSheet"
    readonly property real hostHeight: parent ? parent.height : 640

    x: 0
    y: root.hostHeight - root.height
    width: parent ? parent.width : 360
    height: root.hostHeight * 0.8
    padding: 0
    modal: true

    Overlay.modal: Scrim {
    }

    background: Rectangle {
        color: AppTheme.surface
        radius: 24
        // Square lower corners: the sheet rests on the window's bottom edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    GroupPage {
        id: page

        anchors.fill: parent
        anchors.topMargin: AppTheme.spacing
        focus: true
        onPicked: groupId => {
            root.request?.pick(groupId);
            root.close();
        }
    }
}
