pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Mine

// How much the app stores and how much of it is cache; the cache is cleared on request.
Page {
    id: root

    required property StorageLogic controller
    property string routeName: ""
    property int routeId: 0

    objectName: "storagePage"
    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr("mine_storage_title")
    }

    component Card: Pane {
        id: card
        property string label: ""
        property string figure: ""
        property string description: ""
        property bool busy: false
        default property alias actions: actionRow.data
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: 164
        padding: AppTheme.spacingLarge
        background: Rectangle {
            radius: 12
            color: AppTheme.surfaceVariant
        }
        ColumnLayout {
            anchors.fill: parent
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: card.label
                    color: AppTheme.onSurfaceVariant
                }
                BusyIndicator {
                    visible: card.busy
                    running: card.busy
                    implicitWidth: 20
                    implicitHeight: 20
                }
                Item {
                    Layout.fillWidth: true
                }
                Row {
                    id: actionRow
                }
            }
            Label {
                objectName: card.objectName + "Figure"
                text: card.figure
                font.pixelSize: AppTheme.fontHeadline
                font.bold: true
                color: AppTheme.onSurface
            }
            Label {
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: card.description
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font.pixelSize: AppTheme.fontSmall
                color: AppTheme.onSurfaceVariant
            }
        }
    }

    Flickable {
        id: scroll
        readonly property real availableWidth: scroll.width
        anchors.fill: parent
        contentHeight: scrollColumn.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
        }
        ColumnLayout {
            id: scrollColumn
            width: scroll.availableWidth
            spacing: AppTheme.spacingLarge
            RowLayout {
                Layout.leftMargin: AppTheme.spacingLarge
                Layout.topMargin: AppTheme.spacingLarge
                Label {
                    text: qsTr("mine_storage_used")
                    color: AppTheme.primary
                }
                BusyIndicator {
                    visible: root.controller.measuring
                    running: root.controller.measuring
                    implicitWidth: 16
                    implicitHeight: 16
                }
            }
            Label {
                objectName: "usedFigure"
                Layout.leftMargin: AppTheme.spacingLarge
                text: root.controller.figure(root.controller.total)
                font.pixelSize: AppTheme.fontTitle
                font.bold: true
                color: AppTheme.onSurface
            }
            GridLayout {
                Layout.fillWidth: true
                Layout.leftMargin: AppTheme.spacingLarge
                Layout.rightMargin: AppTheme.spacingLarge
                columns: scroll.availableWidth >= 720 ? 2 : 1
                columnSpacing: AppTheme.spacingLarge
                rowSpacing: AppTheme.spacingLarge
                Card {
                    objectName: "cacheCard"
                    label: qsTr("mine_storage_cache")
                    figure: root.controller.figure(root.controller.cache)
                    description: root.controller.error.length > 0 ? root.controller.error : qsTr("mine_storage_cacheDesc")
                    busy: root.controller.measuring || root.controller.clearing
                    Button {
                        objectName: "clearCacheButton"
                        text: qsTr("mine_storage_clear")
                        onClicked: root.controller.startClear()
                    }
                }
                Card {
                    objectName: "dataCard"
                    label: qsTr("mine_storage_data")
                    figure: root.controller.figure(Math.max(0, root.controller.total - root.controller.cache))
                    description: qsTr("mine_storage_dataDesc")
                    busy: root.controller.measuring
                }
            }
            Item {
                Layout.preferredHeight: 100
            }
        }
    }
}
