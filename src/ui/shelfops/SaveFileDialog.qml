pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import Reader.ShelfOps

// The save-as dialog asked for through ShelfDialogs: opens in `args.folder` proposing
// `args.fileName`, and answers the chosen file's URL as text, or null when cancelled or
// destroyed unanswered.
FileDialog {
    id: root
    objectName: "saveFileDialog"

    property int requestId: 0
    property var args: ({})
    property bool answered: false

    function reply(value: var): void {
        if (root.answered)
            return;
        root.answered = true;
        ShelfDialogs.answer(root.requestId, value);
    }

    title: qsTr(root.args.title ?? "")
    fileMode: FileDialog.SaveFile
    acceptLabel: qsTr("common_save")
    rejectLabel: qsTr("common_cancel")
    currentFolder: root.args.folder ?? ""
    selectedFile: (root.args.folder ?? "") + "/" + encodeURIComponent(root.args.fileName ?? "")
    onAccepted: {
        root.reply(String(root.selectedFile));
        root.destroy();
    }
    onRejected: {
        root.reply(null);
        root.destroy();
    }
    Component.onDestruction: root.reply(null)
}
