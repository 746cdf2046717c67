import QtQuick
import QtQuick.Controls
import Reader.Shared

// Cancel and confirm at the foot of a source dialog.
Item {
    id: root

    required property SourceDialog dialog
    property string confirmName: ""

    implicitHeight: 52
    Row {
        anchors.right: parent.right
        anchors.rightMargin: AppTheme.spacing
        anchors.verticalCenter: parent.verticalCenter
        spacing: AppTheme.spacingSmall
        Button {
            text: qsTr("common_cancel")
            flat: true
            onClicked: root.dialog.reject()
        }
        Button {
            objectName: root.confirmName
            text: qsTr("common_confirm")
            flat: true
            onClicked: root.dialog.accept()
        }
    }
}
