import QtQuick
import QtQuick.Controls
import Reader.Shared

// The one "I see" button at the foot of a source notice.
Item {
    id: root

    required property SourceDialog dialog

    implicitHeight: 52
    Row {
        anchors.right: parent.right
        anchors.rightMargin: AppTheme.spacing
        anchors.verticalCenter: parent.verticalCenter
        spacing: AppTheme.spacingSmall
        Button {
            text: qsTr("common_iSee")
            flat: true
            onClicked: root.dialog.accept()
        }
    }
}
