pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Discovery

// The sheet listing every discovery of one book type: a tap picks one, the eye hides or shows it.
Popup {
    id: root
    objectName: "discoveryListSheet"

    required property DiscoveryListLogic controller

    signal picked(string url)

    modal: true
    Overlay.modal: Scrim {
    }
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        color: AppTheme.surface
        radius: 12
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ToolBar {
            Layout.fillWidth: true
            Material.background: AppTheme.appBarColor
            Material.foreground: AppTheme.onSurface
            RowLayout {
                anchors.fill: parent
                TabBar {
                    objectName: "typeTabs"
                    Layout.fillWidth: true
                    Material.background: "transparent"
                    currentIndex: root.controller.tab
                    Repeater {
                        model: root.controller.tabs
                        TabButton {
                            required property string modelData
                            required property int index
                            text: qsTr(modelData)
                            onClicked: root.controller.tabTo(index)
                        }
                    }
                }
                ToolButton {
                    objectName: "showAllToggle"
                    contentItem: Icon {
                        name: root.controller.showAll ? "visibility_off" : "visibility"
                    }
                    Accessible.name: qsTr("semantic_showAll")
                    ToolTip.visible: hovered && Accessible.name.length > 0
                    ToolTip.text: Accessible.name
                    onClicked: root.controller.toggleAll()
                }
            }
        }
        RTextField {
            objectName: "discoveryFilter"
            Layout.fillWidth: true
            Layout.margins: AppTheme.spacingLarge
            Layout.bottomMargin: 0
            implicitHeight: 40
            radius: 10
            fontSize: 14
            fillColor: AppTheme.surfaceVariant
            hint: qsTr("discovery_hint")
            autofocus: true
            onEdited: text => root.controller.setFilter(text)
            onCleared: root.controller.setFilter("")
        }
        GridView {
            id: grid
            objectName: "discoveryGrid"
            readonly property int columns: Math.max(2, Math.floor(width / 220))
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: AppTheme.spacingLarge
            clip: true
            cellWidth: width / columns
            cellHeight: 44 + 16
            model: root.controller.model
            ScrollBar.vertical: ScrollBar {
            }
            delegate: ItemDelegate {
                id: tile
                required property string name
                required property string url
                required property bool shown
                required property bool remembered
                required property bool working
                required property int index
                width: grid.cellWidth - 8
                height: 44
                background: Rectangle {
                    radius: 8
                    color: tile.hovered ? AppTheme.secondaryContainer : AppTheme.surfaceVariant
                }
                contentItem: RowLayout {
                    Label {
                        Layout.fillWidth: true
                        text: tile.name
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: tile.remembered ? AppTheme.info : tile.working ? AppTheme.success : AppTheme.onSurface
                    }
                    ToolButton {
                        objectName: "eye" + tile.index
                        implicitWidth: 32
                        implicitHeight: 32
                        contentItem: Icon {
                            name: tile.shown ? "visibility" : "visibility_off"
                            font.pixelSize: AppTheme.iconMedium
                        }
                        Accessible.name: tile.shown ? qsTr("discovery_hide") : qsTr("discovery_show")
                        onClicked: root.controller.toggleHidden(tile.index)
                    }
                }
                onClicked: {
                    root.picked(tile.url);
                    root.close();
                }
            }
        }
    }

    Connections {
        target: root.controller
        function onScrollTo(row: int) {
            grid.positionViewAtIndex(row, GridView.Center);
        }
    }

    onOpened: root.controller.ready()
}
