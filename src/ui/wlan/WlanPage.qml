pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Router
import Reader.Wlan

// Starts and stops the Wi-Fi transfer and shows its link and QR code.
Page {
    id: root
    objectName: "wlanPage"

    property string routeName: ""
    property int routeId: 0
    required property WlanLogic controller
    readonly property WlanLogic logic: root.controller

    Component.onCompleted: root.logic.ready()
    Keys.onEscapePressed: Router.pop(undefined)
    focus: true
    Material.foreground: AppTheme.onSurface

    background: Rectangle {
        color: AppTheme.background
    }
    header: ToolBar {
        Material.background: AppTheme.appBarColor
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "wlanBack"
                contentItem: Icon {
                    name: "arrow_back"
                }
                Accessible.name: qsTr("common_back")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: Router.pop(undefined)
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("shelf_wlanManage")
                color: AppTheme.onSurface
                font.pixelSize: AppTheme.fontSubtitle
                elide: Text.ElideRight
            }
        }
    }

    component Card: Rectangle {
        default property alias content: column.data
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight + 32
        radius: 12
        color: AppTheme.surfaceVariant
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: AppTheme.spacingLarge
            spacing: AppTheme.spacingMedium
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        // Sized by the page: its content follows its width.
        implicitWidth: 360
        implicitHeight: 480
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(scroll.availableWidth - 32, 720)
            x: (scroll.availableWidth - width) / 2
            spacing: AppTheme.spacingLarge

            Item {
                implicitHeight: 4
            }
            Card {
                objectName: "serverCard"
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("server_status")
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: AppTheme.fontBody
                    }
                    Label {
                        objectName: "serverState"
                        text: root.logic.running ? qsTr("server_started") : qsTr("server_stopped")
                        color: root.logic.running ? AppTheme.primary : AppTheme.error
                        font.bold: true
                        font.pixelSize: AppTheme.fontBody
                    }
                }
                Button {
                    objectName: "serverToggle"
                    Layout.fillWidth: true
                    focus: true
                    Material.background: root.logic.running ? AppTheme.surface : AppTheme.primary
                    Material.foreground: root.logic.running ? AppTheme.onSurface : AppTheme.onPrimary
                    text: root.logic.running ? qsTr("server_stop") : qsTr("server_start")
                    onClicked: root.logic.toggleServer()
                }
                Label {
                    objectName: "serverOpenNote"
                    visible: root.logic.running
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: qsTr("server_openNetwork")
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: AppTheme.fontSmall
                }
                Label {
                    objectName: "serverError"
                    visible: root.logic.error.length > 0
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: root.logic.error
                    color: AppTheme.error
                }
            }
            Card {
                objectName: "browserCard"
                visible: root.logic.running
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: qsTr("server_browserTips")
                    color: AppTheme.onSurfaceVariant
                }
                TextEdit {
                    objectName: "serverLink"
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    text: root.logic.link
                    color: AppTheme.primary
                    selectionColor: AppTheme.primaryContainer
                    selectedTextColor: AppTheme.onPrimaryContainer
                    font.pixelSize: AppTheme.fontBodyLarge
                }
                Button {
                    objectName: "copyLink"
                    Layout.fillWidth: true
                    text: qsTr("server_copyLink")
                    onClicked: root.logic.copyServerAddress()
                }
            }
            Card {
                objectName: "qrCard"
                visible: root.logic.running
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: qsTr("server_qrVisit")
                    color: AppTheme.onSurfaceVariant
                }
                Image {
                    objectName: "qrImage"
                    visible: root.logic.qrImage.length > 0
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 200
                    Layout.preferredHeight: 200
                    source: root.logic.qrImage
                    fillMode: Image.PreserveAspectFit
                }
            }
            Item {
                implicitHeight: 24
            }
        }
    }
}
