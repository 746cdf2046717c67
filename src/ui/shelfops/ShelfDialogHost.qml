pragma ComponentBehavior: Bound
import QtQuick
import Reader.ShelfOps

// Presents the dialogs the shelf operations ask for, over the whole window. Place one above
// the pages; each request gets its own dialog, which answers when it closes.
Item {
    id: root

    anchors.fill: parent
    Component.onCompleted: ShelfDialogs.attach(root)

    function present(id: int, kind: string, args: var): void {
        let component = null;
        if (kind === "confirmDelete")
            component = confirmComponent;
        else if (kind === "rename")
            component = renameComponent;
        else if (kind === "chooseGroup")
            component = groupComponent;
        else if (kind === "choice")
            component = choiceComponent;
        else if (kind === "saveFile")
            component = saveFileComponent;
        else if (kind === "cacheRange")
            component = cacheRangeComponent;
        if (!component) {
            ShelfDialogs.answer(id, null);
            return;
        }
        // Made visible at once: a popup opens when it becomes visible.
        component.createObject(root, {
            requestId: id,
            args: args,
            visible: true
        });
    }

    Connections {
        target: ShelfDialogs
        function onRequested(id: int, kind: string, argumentsJson: string): void {
            root.present(id, kind, JSON.parse(argumentsJson));
        }
    }

    Component {
        id: confirmComponent
        ConfirmDeleteDialog {}
    }
    Component {
        id: renameComponent
        RenameDialog {}
    }
    Component {
        id: groupComponent
        GroupChooserSheet {}
    }
    Component {
        id: choiceComponent
        ChoiceDialog {}
    }
    Component {
        id: saveFileComponent
        SaveFileDialog {}
    }
    Component {
        id: cacheRangeComponent
        CacheRangeDialog {}
    }
}
