import QtQuick
import Reader.Shared

// Picks files in a dialog over the window this item is in. Pages are made before they join the
// window, so a file dialog declared in one finds no window to open over, and Qt's fallback
// dialog (where the platform has none of its own) then never shows: this one looks its window up
// when asked to open. Its dialog is made from its file then, so the dialogs module loads only at
// the first pick. Qt's fallback picks one file; several are picked in the app's own dialog.
Item {
    id: root

    enum Mode {
        OpenFile,
        OpenFiles
    }

    property int mode: FilePicker.OpenFile
    property string title
    // "Books (*.txt *.epub)" or "*.png *.jpg".
    property var nameFilters: []
    // Where the first pick starts; the user's home folder when empty.
    property url folder
    readonly property bool opened: root.dialog !== null && root.dialog.visible

    property var dialog: null

    // The picked files' URLs; one in OpenFile mode.
    signal picked(var urls)

    visible: false

    function open(): void {
        const window = root.Window.window;
        if (!window) {
            console.warn("FilePicker: no window to open over");
            return;
        }
        if (!root.dialog) {
            const several = root.mode === FilePicker.OpenFiles;
            const own = several && !FilePickerSupport.nativeDialogs();
            const component = Qt.createComponent(own ? "FilesDialog.qml" : "PlatformFileDialog.qml");
            if (component.status !== Component.Ready) {
                console.warn("FilePicker:", component.errorString());
                return;
            }
            const start = root.folder.toString().length > 0 ? root.folder : FilePickerSupport.homeFolder();
            root.dialog = own ? component.createObject(window.contentItem, {
                    "nameFilters": root.nameFilters,
                    "folder": start
                }) : component.createObject(root, {
                    "several": several,
                    "nameFilters": root.nameFilters,
                    "currentFolder": start
                });
            root.dialog.picked.connect(root.picked);
            root.dialog.visibleChanged.connect(() => {
                    if (root.dialog.visible)
                        FilePickerSupport.logShown(root.objectName || "files", window);
                });
        }
        if (root.dialog.parentWindow !== undefined)
            root.dialog.parentWindow = window;
        root.dialog.title = root.title;
        root.dialog.open();
    }

    function close(): void {
        if (root.dialog)
            root.dialog.close();
    }

    Component.onDestruction: {
        if (root.dialog)
            root.dialog.destroy();
    }
}
