pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.ShelfOps

// The groups page in a bottom sheet, 80% of the window's height; a pick answers that group's
// id, dismissing answers null.
Popup {
    id: root

    property int requestId: 0
    property var args: ({})
    property bool answered: false

    function reply(value: var): void {
        root.answered = true;
        ShelfDialogs.answer(root.requestId, value);
        root.close();
    }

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

    onClosed: {
        if (!root.answered)
            ShelfDialogs.answer(root.requestId, null);
        root.destroy();
    }
    // Gone with its window before closing: the request is dismissed, nobody waits for ever.
    Component.onDestruction: {
        if (!root.answered)
            ShelfDialogs.answer(root.requestId, null);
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
        onPicked: groupId => root.reply(groupId)
    }
}
