pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Router
import Reader.Sources

// Reads a QR code from a picture; its text is the route's result.
Page {
    id: root
    objectName: "qrPage"

    property string routeName: ""
    property int routeId: 0
    readonly property QrLogic logic: QrScreen.logic()

    Component.onCompleted: root.logic.ready()
    Keys.onEscapePressed: Router.pop(undefined)
    // A dark page in either theme: its controls take the dark theme's light texts.
    Material.theme: Material.Dark

    background: Rectangle {
        color: "#202020"
    }
    header: RowLayout {
        ToolButton {
            text: "\u2190"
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
            font.pixelSize: 18
        }
    }

    FilePicker {
        id: pictureDialog
        objectName: "qrPicturePicker"
        nameFilters: ["Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"]
        onPicked: urls => root.logic.pickImage(urls[0])
    }

    Button {
        objectName: "pickPicture"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 80
        focus: true
        flat: true
        text: "\u25A3  " + qsTr("common_localImport")
        onClicked: pictureDialog.open()
    }
}
