pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Router
import Reader.Shared
import Reader.Discovery

// Browses one source's discovery: its categories as tabs and the chosen category's books.
Page {
    id: root
    objectName: "discoveryPage"

    required property DiscoveryLogic controller
    property string routeName: ""
    property int routeId: 0

    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    background: Rectangle {
        color: AppTheme.background
    }

    header: ToolBar {
        objectName: "discoveryBar"
        Material.background: AppTheme.appBarColor
        Material.foreground: AppTheme.onSurface
        RowLayout {
            anchors.fill: parent
            spacing: AppTheme.spacingSmall
            ToolButton {
                objectName: "backButton"
                // Opened as a route of its own, over the page it came from.
                visible: root.routeId > 0
                contentItem: Icon {
                    name: "arrow_back"
                }
                Accessible.name: qsTr("common_back")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: Router.pop(undefined)
            }
            ToolButton {
                objectName: "leadingButton"
                contentItem: Icon {
                    name: root.controller.drawer ? "menu" : "search"
                }
                Accessible.name: root.controller.drawer ? qsTr("common_drawer") : qsTr("common_search")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: root.controller.drawer ? root.openDrawer() : root.controller.toggleSearchShow()
            }
            Label {
                objectName: "discoveryTitle"
                Layout.fillWidth: true
                text: root.controller.title.length > 0 ? root.controller.title : qsTr("home_discovery")
                font.pixelSize: AppTheme.fontSubtitle
                font.bold: true
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "showAllButton"
                contentItem: Icon {
                    name: "apps"
                }
                Accessible.name: qsTr("semantic_showAll")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: root.showDiscoveries()
            }
        }
    }

    // Asks the home shell to open its drawer.
    signal openDrawer

    function showDiscoveries() {
        // A fresh controller per opening: filter, tab and show-all start afresh.
        root.controller.renewList();
        sheet.open();
    }

    ChildrenView {
        objectName: "childrenView"
        anchors.fill: parent
        visible: root.controller.count > 0
        controller: root.controller.children() as ChildrenLogic
    }

    EmptyLoadingIndicator {
        anchors.centerIn: parent
        visible: root.controller.count === 0 && root.controller.loading
    }

    ColumnLayout {
        objectName: "emptyState"
        anchors.centerIn: parent
        spacing: AppTheme.spacingLarge
        visible: root.controller.count === 0 && !root.controller.loading
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "inbox"
            font.pixelSize: AppTheme.iconXLarge
            opacity: 0.6
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: root.width - 48
            text: qsTr("discovery_emptyTips")
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppTheme.onSurfaceVariant
        }
        Button {
            objectName: "addSourceButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("discovery_addSource")
            contentItem: IconText {
                iconName: "open_in_new"
            }
            onClicked: root.controller.toSourcePage()
        }
    }

    DiscoveryListPage {
        id: sheet
        controller: root.controller.list as DiscoveryListLogic
        height: root.height * 0.8
        width: root.width
        y: root.height - sheet.height
        onPicked: url => root.controller.pick(url)
    }

    Component.onCompleted: root.controller.ready()
}
