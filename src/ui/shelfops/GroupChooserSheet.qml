pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.ShelfOps

// A bottom sheet of the groups, 80% of the window's height; a tap answers that group's id,
// dismissing answers null.
Popup {
    id: root

    property int requestId: 0
    property var args: ({})
    property bool answered: false
    // Rows of {groupId, label}.
    readonly property var groups: root.args.groups ?? []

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

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.32)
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

    Flickable {
        id: list

        objectName: "groupList"
        anchors.fill: parent
        anchors.topMargin: 16
        contentHeight: rows.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: rows

            width: list.width

            Repeater {
                // A count, not the array itself: each row reads its entry from the sheet's arguments.
                model: root.groups.length
                delegate: AbstractButton {
                    id: row

                    required property int index
                    readonly property var entry: root.groups[row.index]

                    objectName: "group_" + row.index
                    width: list.width
                    implicitHeight: 48
                    leftPadding: 24
                    rightPadding: 24
                    text: row.entry ? row.entry.label : ""
                    onClicked: root.reply(row.entry.groupId)
                    contentItem: Label {
                        text: row.text
                        color: AppTheme.onSurface
                        elide: Label.ElideRight
                        verticalAlignment: Label.AlignVCenter
                    }
                    background: Rectangle {
                        color: row.pressed ? AppTheme.surfaceVariant : "transparent"
                    }
                }
            }
        }
    }
}
