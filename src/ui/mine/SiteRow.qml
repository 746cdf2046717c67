pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// A row of a personal list: the letter icon, a title and a line under it, trailing views.
// Sliding it sideways uncovers its actions, sliding it past three quarters of its width runs
// the first action (delete); a right click opens the same actions as a menu.
SwipeDelegate {
    id: root

    property string title: ""
    property string subtitle: ""
    property bool letterIcon: true
    // [{action, label}] shown under the row and in its menu; the first is the delete.
    property var actions: [{
            "action": "delete",
            "label": "common_delete"
        }]
    default property alias trailing: trailingRow.data

    signal acted(string action)

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: 60
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: root.title
    background: Rectangle {
        color: root.hovered || root.visualFocus || (root.ListView.isCurrentItem && root.ListView.view.activeFocus) ? AppTheme.surfaceVariant : AppTheme.background
    }
    Keys.onDeletePressed: root.acted(root.actions[0].action)
    Keys.onReturnPressed: root.clicked()
    Keys.onMenuPressed: menu.popup(root, 16, root.height / 2)
    onReleased: {
        if (root.swipe.position < -0.75) {
            root.swipe.close();
            root.acted(root.actions[0].action);
        }
    }

    contentItem: Item {
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: root.leftPadding
        anchors.rightMargin: root.rightPadding
        spacing: AppTheme.spacingMedium
        TextIcon {
            visible: root.letterIcon
            text: root.title
            size: 32
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: root.title
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppTheme.onSurface
            }
            Label {
                Layout.fillWidth: true
                visible: root.subtitle.length > 0
                text: root.subtitle
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: AppTheme.fontSmall
                color: AppTheme.onSurfaceVariant
            }
        }
        Row {
            id: trailingRow
            Layout.alignment: Qt.AlignVCenter
            spacing: AppTheme.spacingSmall
        }
    }

    swipe.right: Rectangle {
        width: root.width
        height: root.height
        anchors.right: parent.right
        color: AppTheme.errorContainer
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: root.actions
                delegate: ToolButton {
                    id: swipeAction
                    required property var modelData
                    objectName: "swipe_" + swipeAction.modelData.action
                    text: qsTr(swipeAction.modelData.label)
                    onClicked: {
                        root.swipe.close();
                        root.acted(swipeAction.modelData.action);
                    }
                }
            }
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => menu.popup(root, eventPoint.position.x, eventPoint.position.y)
    }
    Menu {
        id: menu
        objectName: "rowMenu"
        Repeater {
            model: root.actions
            delegate: MenuItem {
                id: menuAction
                required property var modelData
                text: qsTr(menuAction.modelData.label)
                onTriggered: root.acted(menuAction.modelData.action)
            }
        }
    }
}
