pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Read3rdPanels

// Every reader theme as a sample tile, pinned ones first; an edit mode pins, removes and edits.
Item {
    id: root

    required property ReaderPanelsLogic panels
    // The colour roles by name; a `var`, so roles are looked up at run time.
    readonly property var colors: root.panels.colors
    property bool editMode: false
    signal closed

    implicitWidth: 900
    implicitHeight: 480

    PanelCard {
        colors: root.panels.colors
        anchors.fill: parent
        maxWidth: 900
        title: qsTr("theme_more_title")
        contentHeight: root.height - 72
        onBackClicked: root.panels.back()
        actions: [
            ToolButton {
                objectName: "addTheme"
                contentItem: Icon {
                    name: "add_circle_outline"
                    font.pixelSize: AppTheme.icon
                }
                Accessible.name: ToolTip.text
                font.pixelSize: AppTheme.fontTitle
                ToolTip.visible: hovered
                ToolTip.text: qsTr("common_add")
                onClicked: root.panels.addTheme()
            },
            ToolButton {
                objectName: "editMode"
                contentItem: Icon {
                    name: root.editMode ? "check" : "edit"
                    font.pixelSize: AppTheme.icon
                }
                Accessible.name: root.editMode ? qsTr("common_confirm") : qsTr("semantic_edit")
                font.pixelSize: AppTheme.fontSubtitle
                checked: root.editMode
                onClicked: root.editMode = !root.editMode
            }
        ]

        ScrollView {
            anchors.fill: parent
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: parent.width
                spacing: AppTheme.spacing

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacing
                    Layout.rightMargin: AppTheme.spacing
                    Label {
                        text: qsTr("theme_more_common")
                        color: root.colors.onSurface
                        font.bold: true
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    CheckBox {
                        objectName: "bookTheme"
                        text: qsTr("theme_more_exclusive")
                        font.pixelSize: AppTheme.fontSmall
                        checked: root.panels.bookTheme
                        onClicked: root.panels.toggleBookTheme()
                    }
                }
                Flow {
                    objectName: "pinnedGrid"
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingLarge
                    Layout.rightMargin: AppTheme.spacingLarge
                    spacing: AppTheme.spacingMedium
                    Repeater {
                        model: root.panels.pinnedTiles
                        delegate: ThemeTile {
                        }
                    }
                }
                Label {
                    Layout.leftMargin: AppTheme.spacing
                    text: qsTr("theme_more_other")
                    color: root.colors.onSurface
                    font.bold: true
                }
                Flow {
                    objectName: "otherGrid"
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingLarge
                    Layout.rightMargin: AppTheme.spacingLarge
                    spacing: AppTheme.spacingMedium
                    Repeater {
                        model: root.panels.otherTiles
                        delegate: ThemeTile {
                        }
                    }
                }
                Item {
                    Layout.preferredHeight: 8
                }
            }
        }
    }

    component ThemeTile: Rectangle {
        id: tile
        required property string themeId
        required property string label
        required property bool pinned
        required property bool current
        required property bool preset
        required property var textColor
        required property var backgroundColor
        required property string imageUrl
        required property string fontFamily
        objectName: "tile_" + tile.themeId
        width: 120
        height: 80
        radius: 5
        color: tile.backgroundColor !== undefined ? tile.backgroundColor : "white"
        border.color: root.colors.outlineVariant
        clip: true
        Accessible.name: tile.label
        readonly property color ink: tile.textColor !== undefined ? tile.textColor : "black"
        Image {
            anchors.fill: parent
            visible: tile.imageUrl !== ""
            source: tile.imageUrl
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
        Label {
            anchors.centerIn: parent
            text: qsTr("theme_font_word")
            color: tile.ink
            font.pixelSize: AppTheme.fontBodyLarge
            font.family: tile.fontFamily !== "" ? tile.fontFamily : AppTheme.fontFamily
            Accessible.ignored: true
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.editMode ? root.panels.togglePin(tile.themeId) : root.panels.chooseTheme(tile.themeId)
        }
        Icon {
            objectName: "currentMark"
            visible: !root.editMode && tile.current
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: AppTheme.spacingSmall
            name: "check_circle"
            color: "red"
        }
        ToolButton {
            objectName: "removeTile"
            visible: root.editMode && !tile.preset
            anchors.top: parent.top
            anchors.left: parent.left
            width: 28
            height: 28
            contentItem: Icon {
                name: "close"
                color: tile.ink
                font.pixelSize: AppTheme.iconMedium
            }
            Accessible.name: qsTr("common_delete")
            palette.buttonText: tile.ink
            onClicked: root.panels.removeTheme(tile.themeId)
        }
        ToolButton {
            objectName: "pinTile"
            visible: root.editMode
            anchors.top: parent.top
            anchors.right: parent.right
            width: 28
            height: 28
            contentItem: Icon {
                name: tile.pinned ? "remove" : "add"
                color: tile.ink
                font.pixelSize: AppTheme.iconMedium
            }
            Accessible.name: tile.pinned ? qsTr("common_unpin") : qsTr("common_pin")
            palette.buttonText: tile.ink
            onClicked: root.panels.togglePin(tile.themeId)
        }
        ToolButton {
            objectName: "editTile"
            visible: root.editMode
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            width: 28
            height: 28
            contentItem: Icon {
                name: "edit"
                color: tile.ink
                font.pixelSize: AppTheme.iconMedium
            }
            Accessible.name: qsTr("common_edit")
            palette.buttonText: tile.ink
            onClicked: root.panels.editTheme(tile.themeId)
        }
    }
}
