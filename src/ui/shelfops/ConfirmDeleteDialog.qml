pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.ShelfOps

// Asks to confirm a deletion; answers true or false, null when dismissed.
AnswerDialog {
    id: root

    objectName: "confirmDeleteDialog"

    contentItem: Label {
        objectName: "confirmText"
        text: qsTr(root.args.text ?? "")
        color: AppTheme.onSurfaceVariant
        wrapMode: Text.Wrap
    }
}
