import QtQuick
import QtQuick.Dialogs

// The file picker of the shelf's import; its own file, so that the dialogs module loads only
// when files are first picked.
FileDialog {
    id: dialog

    // The picked files' URLs.
    signal picked(var urls)

    fileMode: FileDialog.OpenFiles
    nameFilters: ["Books (*.txt *.epub)"]
    onAccepted: dialog.picked(dialog.selectedFiles)
}
