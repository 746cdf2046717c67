pragma ComponentBehavior: Bound
import QtQuick
import Reader.ShelfOps

// Presents the dialogs the shelf operations ask for, over the whole window. Place one above
// the pages; each request gets its own dialog, which answers when it closes.
Item {
    id: root

    anchors.fill: parent
    Component.onCompleted: ShelfDialogs.attach(root)

    // Each dialog's file is compiled when it is first asked for, not with the window.
    readonly property var files: ({
            "confirmDelete": "ConfirmDeleteDialog.qml",
            "rename": "RenameDialog.qml",
            "chooseGroup": "GroupChooserSheet.qml",
            "choice": "ChoiceDialog.qml",
            "saveFile": "SaveFileDialog.qml",
            "cacheRange": "CacheRangeDialog.qml"
        })
    property var components: ({})

    function present(id: int, kind: string, args: var): void {
        const file = root.files[kind];
        if (!file) {
            ShelfDialogs.answer(id, null);
            return;
        }
        let component = root.components[kind];
        if (!component) {
            component = Qt.createComponent(file);
            root.components[kind] = component;
        }
        if (component.status !== Component.Ready) {
            console.warn(component.errorString());
            ShelfDialogs.answer(id, null);
            return;
        }
        // Made visible at once: a popup opens when it becomes visible.
        component.createObject(root, {
                "requestId": id,
                "args": args,
                "visible": true
            });
    }

    Connections {
        target: ShelfDialogs
        function onRequested(id: int, kind: string, argumentsJson: string): void {
            root.present(id, kind, JSON.parse(argumentsJson));
        }
    }
}
