pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.ShelfOps

// Asks to confirm a deletion.
AnswerDialog {
    id: root

    required property DeleteAsk request
    // Copied: the request goes once answered, while the dialog may still be closing.
    property string titleKey
    property string textKey

    objectName: "confirmDeleteDialog"
    title: qsTr(root.titleKey)
    Component.onCompleted: {
        root.titleKey = root.request.title;
        root.textKey = root.request.text;
    }
    onConfirmed: root.request?.confirm()

    contentItem: Label {
        objectName: "confirmText"
        text: qsTr(root.textKey)
        color: AppTheme.onSurfaceVariant
        wrapMode: Text.Wrap
    }
}
