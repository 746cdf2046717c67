pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.ShelfOps

// The book groups as a grid of covers: manage them from their menus, pick one with a tap.
// The grid takes as many columns as fit its width.
FocusScope {
    id: root

    readonly property GroupLogic logic: GroupLogic {
    }
    // The narrowest cover.
    property real minCoverWidth: 104

    // The picked group's id.
    signal picked(int groupId)

    readonly property real innerWidth: Math.max(0, root.width - 32)
    readonly property int columns: Math.max(1, Math.floor((root.innerWidth + 16) / (root.minCoverWidth + 16)))
    readonly property real spacing: root.columns === 3 ? 36 : root.columns === 4 ? 28 : root.columns === 5 ? 20 : 16
    readonly property real coverWidth: (root.width - 32 + root.spacing) / root.columns - root.spacing
    readonly property size coverSize: Qt.size(root.coverWidth, root.coverWidth / 0.66)

    objectName: "groupPage"
    Component.onCompleted: root.logic.ready()
    Component.onDestruction: {
        if (root.logic)
            root.logic.dispose();
    }

    Connections {
        target: root.logic
        function onFinished(groupId: int): void {
            root.picked(groupId);
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            implicitHeight: 56
            RowLayout {
                anchors.fill: parent
                Label {
                    objectName: "groupTitle"
                    Layout.fillWidth: true
                    leftPadding: AppTheme.spacingLarge
                    text: qsTr("group_label")
                    font.pixelSize: AppTheme.fontTitle
                    color: AppTheme.onSurface
                }
                ToolButton {
                    id: moreButton
                    objectName: "groupPageMenuButton"
                    Layout.rightMargin: AppTheme.spacingLarge
                    contentItem: Icon {
                        name: "more_vert"
                        font.pixelSize: AppTheme.icon
                    }
                    font.pixelSize: AppTheme.fontTitle
                    Accessible.name: qsTr("common_moreMenu")
                    ToolTip.visible: hovered && Accessible.name.length > 0
                    ToolTip.text: Accessible.name
                    onClicked: pageMenu.popup(moreButton, 0, moreButton.height)
                }
            }
        }

        Flickable {
            id: flick

            objectName: "groupGrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: grid.height + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
            }

            Grid {
                id: grid

                x: 16
                y: 16
                columns: root.columns
                columnSpacing: root.spacing
                rowSpacing: AppTheme.spacingMedium

                Repeater {
                    model: root.logic.model
                    delegate: BookGroupTile {
                        id: tile

                        required property int index
                        required property string groupName
                        required property string countLabel
                        required property string groupCover
                        required property var collageCells
                        required property bool renaming
                        required property bool defaultGroup
                        required property var groupMenu

                        objectName: "group_" + tile.index
                        name: tile.groupName
                        countText: tile.countLabel
                        coverSource: tile.groupCover
                        collage: tile.collageCells
                        editing: tile.renaming
                        isDefault: tile.defaultGroup
                        menuItems: tile.groupMenu
                        coverSize: root.coverSize
                        onTapped: root.logic.onTapGroup(tile.index)
                        onEditEnded: root.logic.stopEditing(tile.index)
                        onMenuChosen: key => root.logic.onAction(tile.index, key, "")
                        onNameSubmitted: text => root.logic.onAction(tile.index, "group_menu_submitName", text)
                    }
                }
                AbstractButton {
                    id: addCell

                    objectName: "groupAdd"
                    width: root.coverSize.width
                    height: root.coverSize.height
                    hoverEnabled: true
                    Accessible.name: qsTr("group_add")
                    onClicked: root.logic.onTapAdd()
                    background: Rectangle {
                        radius: 5
                        color: AppTheme.primaryContainer
                        border.width: addCell.visualFocus ? 2 : 0
                        border.color: AppTheme.primary
                        opacity: addCell.hovered ? 0.85 : 1
                    }
                    contentItem: Icon {
                        name: "add"
                        font.pixelSize: AppTheme.iconLarge
                        color: AppTheme.onPrimaryContainer
                    }
                }
            }
        }
    }

    Menu {
        id: pageMenu
        background: Rectangle {
            implicitWidth: 240
            color: AppTheme.surface
            radius: 4
            border.color: AppTheme.outlineVariant
        }
        MenuItem {
            objectName: "group_showHidden"
            height: 48
            text: root.logic.showHidden ? qsTr("group_showNormal") : qsTr("group_showHidden")
            onTriggered: root.logic.onAppBarAction("group_showHidden")
        }
    }
}
