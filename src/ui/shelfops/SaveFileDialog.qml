pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import Reader.ShelfOps

// The save-as dialog: opens in the request's folder proposing its file name, and answers the
// chosen file's URL as text. `closed` tells the dialog host it is gone, accepted or not.
FileDialog {
    id: root
    objectName: "saveFileDialog"

    required property SaveFileAsk request

    // Gone from the screen, once: an accept may be followed by a reject as the dialog goes.
    property bool ended: false

    signal closed

    function end(): void {
        if (root.ended)
            return;
        root.ended = true;
        root.closed();
    }

    fileMode: FileDialog.SaveFile
    acceptLabel: qsTr("common_save")
    rejectLabel: qsTr("common_cancel")
    // Set once: the request goes once answered.
    Component.onCompleted: {
        root.title = qsTr(root.request.title);
        root.currentFolder = root.request.folder;
        root.selectedFile = String(root.request.folder) + "/" + encodeURIComponent(root.request.fileName);
    }
    onAccepted: {
        root.request?.save(String(root.selectedFile));
        root.end();
    }
    onRejected: root.end()
}
