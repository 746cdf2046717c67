import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared

// The empty shelf's repair, offered when a load takes long.
ColumnLayout {
    id: part

    required property EmptyShelf shelf

    spacing: 16

    Label {
        text: qsTr("error_repairTips")
        font.pixelSize: AppTheme.fontBodyLarge
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }
    Button {
        objectName: "repairButton"
        flat: true
        text: qsTr("error_repair")
        font.bold: true
        font.pixelSize: AppTheme.fontTitleLarge
        Material.foreground: "red"
        Layout.alignment: Qt.AlignHCenter
        onClicked: part.shelf.repair()
    }
}
