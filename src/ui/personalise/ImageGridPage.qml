pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Personalise

// The pictures of the image folder as a grid of tiles, above them the slot tabs (when there is
// more than one slot) and a tip; an empty folder shows the import button instead.
Page {
    id: root

    required property ImageSlotsLogic controller
    property string routeName: ""
    property int routeId: 0
    property string pageTitle: ""
    property string importText: qsTr("pref_personalise_backdrop_import")
    property string tip: ""
    // The cells' width over height.
    property real cellRatio: 0.7

    signal tileTapped(string name)

    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: root.pageTitle
        ToolButton {
            objectName: "imageImport"
            text: root.importText
            onClicked: helpers.pick()
        }
    }

    ImportHelpers {
        id: helpers
        logic: root.controller
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacing

        TabBar {
            id: tabs
            objectName: "slotTabs"
            visible: root.controller.tabLabels.length > 1
            Layout.alignment: Qt.AlignHCenter
            currentIndex: root.controller.currentTab
            onCurrentIndexChanged: root.controller.currentTab = currentIndex
            Repeater {
                model: root.controller.tabLabels
                delegate: TabButton {
                    id: tab
                    required property string modelData
                    required property int index
                    objectName: "slotTab_" + tab.index
                    width: implicitWidth
                    text: qsTr(tab.modelData)
                    contentItem: IconText {
                        iconName: root.controller.tabDark[tab.index] ? "dark_mode" : "light_mode"
                        iconAfter: true
                    }
                    font.bold: tabs.currentIndex === tab.index
                }
            }
        }
        Label {
            visible: root.tip.length > 0
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.tip
            font.pixelSize: AppTheme.fontSmall
            color: AppTheme.onSurfaceVariant
            wrapMode: Text.Wrap
        }

        GridView {
            id: grid
            objectName: "imageGrid"
            visible: root.controller.fileCount > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: AppTheme.spacingLarge
            Layout.rightMargin: AppTheme.spacingLarge
            clip: true
            focus: true
            keyNavigationEnabled: true
            readonly property int columns: Math.max(4, Math.floor(width / 160))
            cellWidth: width / columns
            cellHeight: cellWidth / root.cellRatio
            model: root.controller.items
            ScrollBar.vertical: ScrollBar {
            }
            delegate: Item {
                id: cell
                required property string key
                required property bool active
                required property int index
                width: grid.cellWidth
                height: grid.cellHeight
                LocalImageTile {
                    objectName: "image_" + cell.key
                    anchors.fill: parent
                    anchors.margins: 6
                    name: cell.key
                    isSelected: cell.active
                    focus: grid.currentIndex === cell.index
                    onTapped: root.tileTapped(cell.key)
                    onDeleted: root.controller.reload()
                }
            }
        }

        ColumnLayout {
            objectName: "emptyView"
            visible: root.controller.fileCount === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: AppTheme.spacingMedium
            Item {
                Layout.fillHeight: true
            }
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "inbox"
                font.pixelSize: AppTheme.iconXLarge
                opacity: 0.4
                color: AppTheme.onSurfaceVariant
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("common_emptyCan")
                color: AppTheme.onSurfaceVariant
            }
            Button {
                objectName: "emptyImport"
                Layout.alignment: Qt.AlignHCenter
                focus: root.controller.fileCount === 0
                text: root.importText
                contentItem: IconText {
                    iconName: "file_download"
                }
                onClicked: helpers.pick()
            }
            Item {
                Layout.fillHeight: true
            }
        }
    }
}
