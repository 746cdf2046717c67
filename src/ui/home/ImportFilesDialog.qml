import QtQuick
import Reader.Shared

// The file picker of the shelf's import; its own file, so that the picker is made only when
// files are first picked.
FilePicker {
    objectName: "importFilesPicker"
    mode: FilePicker.OpenFiles
    nameFilters: ["Importable files (*.txt *.epub *.json *.zip *.theme *.otf *.ttf *.woff *.woff2 *.eot *.png *.jpg *.jpeg *.gif *.bmp *.wbmp *.webp *.tar *.bz2 *.bzip)", "All files (*)"]
}
