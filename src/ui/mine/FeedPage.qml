pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Mine

// A page over the maker's feeds (notices, the version log, the support channels): rows under
// their section headers, refreshed by the button, F5 or a pull past the top.
Page {
    id: root

    required property FeedLogic controller
    property string routeName: ""
    property int routeId: 0

    objectName: "feedPage"
    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr(root.controller.titleKey)
        ToolButton {
            objectName: "refreshButton"
            contentItem: Icon {
                name: "refresh"
                font.pixelSize: AppTheme.icon
            }
            font.pixelSize: AppTheme.fontTitle
            enabled: !root.controller.refreshing
            Accessible.name: qsTr("web_refresh")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: root.controller.refresh()
        }
    }
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: root.visible
        onActivated: root.controller.refresh()
    }
    Connections {
        target: root.controller
        function onShowImage(url: string) {
            imageDialog.url = url;
            imageDialog.open();
        }
    }

    Dialog {
        id: imageDialog
        property string url: ""
        readonly property real side: Math.min(root.width, root.height) / 2
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: imageDialog.side + 48
        modal: true
        title: qsTr("common_saveImage")
        NetImage {
            width: imageDialog.side
            height: imageDialog.side
            url: imageDialog.url
            fillMode: Image.PreserveAspectFit
        }
        standardButtons: Dialog.Close
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Label {
            visible: root.controller.tipsKey.length > 0
            Layout.fillWidth: true
            Layout.margins: AppTheme.spacingLarge
            text: root.controller.tipsKey.length > 0 ? qsTr(root.controller.tipsKey) : ""
            wrapMode: Text.Wrap
            color: AppTheme.onSurfaceVariant
        }
        ProgressBar {
            Layout.fillWidth: true
            visible: root.controller.refreshing
            indeterminate: true
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            FeedList {
                id: list
                objectName: "feedList"
                anchors.fill: parent
                visible: list.count > 0
                focus: true
                controller: root.controller
            }
            Column {
                anchors.centerIn: parent
                visible: list.count === 0 && !root.controller.refreshing
                spacing: AppTheme.spacingMedium
                EmptyView {
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                Button {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("web_refresh")
                    onClicked: root.controller.refresh()
                }
            }
        }
    }
}
