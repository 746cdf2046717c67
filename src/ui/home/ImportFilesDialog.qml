import QtQuick
import Reader.Shared

// The file picker of the shelf's import; its own file, so that the picker is made only when
// files are first picked.
FilePicker {
    objectName: "importFilesPicker"
    mode: FilePicker.OpenFiles
    nameFilters: ["Books (*.txt *.epub)"]
}
