import QtQuick.Dialogs

// The platform's file dialog, or Qt's fallback where it has none (FilePicker opens it).
FileDialog {
    id: dialog

    property bool several: false

    signal picked(var urls)

    fileMode: dialog.several ? FileDialog.OpenFiles : FileDialog.OpenFile
    onAccepted: dialog.picked(dialog.several ? Array.from(dialog.selectedFiles) : [dialog.selectedFile])
}
