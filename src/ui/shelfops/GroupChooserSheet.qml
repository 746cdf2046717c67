pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.ShelfOps

// A bottom sheet of the groups, 80% of the window's height; a tap answers that group's id,
// dismissing answers null.
Drawer {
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
    edge: Qt.BottomEdge
    width: parent ? parent.width : 360
    height: (parent ? parent.height : 640) * 0.8
    modal: true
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

    ListView {
        id: list

        objectName: "groupList"
        anchors.fill: parent
        anchors.topMargin: 16
        clip: true
        model: root.args.groups ?? []
        delegate: ItemDelegate {
            id: row

            required property var modelData
            required property int index

            objectName: "group_" + row.index
            width: ListView.view.width
            text: row.modelData.label
            onClicked: root.reply(row.modelData.groupId)
        }
    }
}
