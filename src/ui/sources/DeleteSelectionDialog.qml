import QtQuick
import QtQuick.Controls
import Reader.Shared

// Asks before the selected sources are deleted.
SourceDialog {
    id: root

    property int count: 0

    objectName: "deleteDialog"
    title: qsTr("common_prompt")
    contentItem: Label {
        text: qsTr("common_delete") + " (" + root.count + ")?"
        color: AppTheme.onSurface
        wrapMode: Text.Wrap
    }
    footer: SourceConfirmFooter {
        dialog: root
        confirmName: "deleteConfirm"
    }
}
