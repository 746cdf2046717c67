pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtMultimedia
import Reader.Shared
import Reader.Router
import Reader.Sources

// Reads a QR code with the camera or from a picture; its text is the route's result.
Page {
    id: root
    objectName: "qrPage"

    property string routeName: ""
    property int routeId: 0
    required property QrLogic controller
    readonly property QrLogic logic: root.controller

    Component.onCompleted: root.logic.ready()
    Keys.onEscapePressed: Router.pop(undefined)
    // A dark page in either theme: its controls take the dark theme's light texts.
    Material.theme: Material.Dark

    background: Rectangle {
        color: AppTheme.cameraBackground
    }
    header: RowLayout {
        ToolButton {
            contentItem: Icon {
                name: "arrow_back"
            }
            Accessible.name: qsTr("common_back")
            ToolTip.visible: hovered && Accessible.name.length > 0
            ToolTip.text: Accessible.name
            onClicked: Router.pop(undefined)
        }
        Label {
            objectName: "qrTitle"
            Layout.fillWidth: true
            text: root.logic.title
            color: "white"
            font.pixelSize: AppTheme.fontSubtitle
        }
    }

    VideoOutput {
        id: preview
        objectName: "qrPreview"
        anchors.fill: parent
        visible: root.logic.scanner.hasCamera
        fillMode: VideoOutput.PreserveAspectCrop
        Component.onCompleted: root.logic.scanner.videoSink = preview.videoSink
    }

    Label {
        objectName: "qrNoCamera"
        visible: !root.logic.scanner.hasCamera
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("common_noCamera")
        color: "white"
        font.pixelSize: AppTheme.fontBodyLarge
    }

    FilePicker {
        id: pictureDialog
        objectName: "qrPicturePicker"
        nameFilters: ["Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"]
        onPicked: urls => root.logic.pickImage(urls[0])
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 80
        spacing: 60
        Button {
            objectName: "torchButton"
            visible: root.logic.scanner.torchSupported
            flat: true
            checkable: true
            checked: root.logic.scanner.torch
            contentItem: Icon {
                name: "flash_on"
                font.pixelSize: AppTheme.icon
            }
            font.pixelSize: AppTheme.fontTitleLarge
            Accessible.name: qsTr("common_qrTorch")
            onToggled: root.logic.scanner.torch = checked
        }
        Button {
            objectName: "pickPicture"
            focus: true
            flat: true
            text: qsTr("common_localImport")
            contentItem: IconText {
                iconName: "image"
            }
            onClicked: pictureDialog.open()
        }
    }
}
