import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The empty shelf's repair, offered when a load takes long.
ColumnLayout {
    id: part

    required property EmptyShelf shelf

    spacing: 16

    Label {
        text: qsTr("error_repairTips")
        font.pointSize: 12
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }
    Button {
        objectName: "repairButton"
        flat: true
        text: qsTr("error_repair")
        font.bold: true
        font.pointSize: 16
        Material.foreground: "red"
        Layout.alignment: Qt.AlignHCenter
        onClicked: part.shelf.repair()
    }
}
