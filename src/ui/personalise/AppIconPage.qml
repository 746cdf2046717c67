pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Personalise

// The alternative app icons in a grid; a red check marks the chosen one.
Page {
    id: root
    objectName: "appIconPage"

    required property AppIconLogic controller
    property string routeName: ""
    property int routeId: 0

    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr("mine_setting_appIcon")
    }

    AdaptiveGrid {
        id: grid
        objectName: "iconGrid"
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLarge
        kind: "list"
        options: ({
                "numOfPhoneRow": 4,
                "aspectRatio": 1,
                "padding": {
                    "left": 16,
                    "right": 16
                }
            })
        clip: true
        focus: true
        keyNavigationEnabled: true
        bottomMargin: 100
        model: root.controller.items
        ScrollBar.vertical: ScrollBar {
        }
        Keys.onReturnPressed: grid.chooseCurrent()
        Keys.onEnterPressed: grid.chooseCurrent()
        Keys.onSpacePressed: grid.chooseCurrent()
        function chooseCurrent() {
            if (grid.currentIndex >= 0)
                (grid.currentItem as ItemDelegate).clicked();
        }
        delegate: ItemDelegate {
            id: cell
            required property string key
            required property string source
            required property bool active
            required property int index
            objectName: "icon_" + cell.key
            width: grid.cellWidth
            height: grid.cellHeight
            // The grid keeps the focus: arrows move its current cell, Return and Space choose it.
            focusPolicy: Qt.NoFocus
            highlighted: grid.currentIndex === cell.index && grid.activeFocus
            Accessible.name: cell.key
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: cell.key
            onClicked: {
                grid.currentIndex = cell.index;
                grid.forceActiveFocus();
                root.controller.setIconName(cell.key);
            }

            // The pictures bring their own rounded corners.
            Image {
                id: picture
                anchors.centerIn: parent
                width: 60
                height: 60
                source: cell.source
                sourceSize.width: 120
                sourceSize.height: 120
            }
            Rectangle {
                objectName: "iconCheck"
                visible: cell.active
                width: 22
                height: 22
                radius: 11
                color: AppTheme.error
                anchors.right: picture.right
                anchors.bottom: picture.bottom
                anchors.margins: -6
                border.color: AppTheme.background
                border.width: 2
                Icon {
                    anchors.centerIn: parent
                    name: "check_circle"
                    font.pixelSize: AppTheme.iconSmall
                    color: AppTheme.onError
                }
            }
        }
    }
    Component.onCompleted: grid.forceActiveFocus()
}
