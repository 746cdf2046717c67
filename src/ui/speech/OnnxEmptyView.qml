pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Speech

// No on-device model yet: the help and a button to import one.
ColumnLayout {
    id: root
    objectName: "onnxEmptyView"

    required property VoicesLogic controller

    signal importRequested

    spacing: AppTheme.spacingLarge

    OnnxHelpText {
        Layout.fillWidth: true
        controller: root.controller
    }
    Button {
        objectName: "onnxEmptyImport"
        Layout.alignment: Qt.AlignHCenter
        flat: true
        contentItem: ColumnLayout {
            spacing: 2
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "vertical_align_top"
                font.pixelSize: AppTheme.icon
                color: AppTheme.primary
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("common_localImport")
                color: AppTheme.primary
            }
        }
        Accessible.name: qsTr("common_localImport")
        onClicked: root.importRequested()
    }
}
