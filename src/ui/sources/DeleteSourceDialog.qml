import QtQuick
import QtQuick.Controls
import Reader.Shared

// Asks before one source is deleted.
SourceDialog {
    id: root

    property string url: ""
    property string name: ""

    objectName: "deleteOneDialog"
    title: qsTr("common_prompt")
    contentItem: Label {
        text: qsTr("common_delete") + " \u201C" + root.name + "\u201D?"
        color: AppTheme.onSurface
        wrapMode: Text.Wrap
    }
    footer: SourceConfirmFooter {
        dialog: root
        confirmName: "deleteOneConfirm"
    }
}
