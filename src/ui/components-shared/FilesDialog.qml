pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Reader.Shared

// Picks several files where the platform has no file dialog of its own: a folder's rows with a
// check box on each file. A click or Space ticks a file or opens a folder, Backspace goes up, the
// path field (Ctrl+L) goes to any folder, Enter takes the ticked files (or the current one).
Dialog {
    id: root
    objectName: "filesDialog"

    property var nameFilters: []
    property url folder
    // The ticked files' URLs, in the order they were ticked.
    property var chosen: []

    signal picked(var urls)

    function globs(): var {
        let out = [];
        for (const filter of root.nameFilters) {
            const inner = /\(([^)]*)\)/.exec(filter);
            out = out.concat((inner ? inner[1] : filter).split(/\s+/).filter(g => g.length > 0));
        }
        return out;
    }
    function isChosen(url: string): bool {
        return root.chosen.indexOf(url) >= 0;
    }
    function toggle(url: string): void {
        root.chosen = root.isChosen(url) ? root.chosen.filter(u => u !== url) : root.chosen.concat([url]);
    }
    function goTo(text: string): bool {
        const url = FilePickerSupport.folderOf(text);
        if (String(url).length === 0)
            return false;
        root.folder = url;
        list.currentIndex = 0;
        list.forceActiveFocus();
        return true;
    }
    function goUp(): void {
        if (String(folders.parentFolder).length > 0)
            root.goTo(String(folders.parentFolder));
    }
    function activate(row: int): void {
        if (row < 0 || row >= folders.count)
            return;
        const url = folders.get(row, "fileUrl").toString();
        if (folders.get(row, "fileIsDir"))
            root.goTo(url);
        else
            root.toggle(url);
    }
    function take(): void {
        if (root.chosen.length === 0 && list.currentIndex >= 0 && !folders.get(list.currentIndex, "fileIsDir"))
            root.chosen = [folders.get(list.currentIndex, "fileUrl").toString()];
        if (root.chosen.length > 0)
            root.accept();
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 640, 720)
    height: Math.min(parent ? parent.height - 48 : 480, 600)
    modal: true
    Overlay.modal: Scrim {
    }
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    standardButtons: Dialog.Open | Dialog.Cancel
    onAboutToShow: root.chosen = []
    onOpened: list.forceActiveFocus()
    onAccepted: root.picked(root.chosen.slice())
    Component.onCompleted: {
        const open = root.standardButton(Dialog.Open);
        open.objectName = "filesDialogOpen";
        open.enabled = Qt.binding(() => root.chosen.length > 0);
    }

    background: Rectangle {
        color: AppTheme.surface
        radius: 12
        border.color: AppTheme.outlineVariant
    }

    header: ColumnLayout {
        spacing: AppTheme.spacingSmall
        Label {
            text: root.title
            visible: root.title.length > 0
            color: AppTheme.onSurface
            font.pixelSize: AppTheme.fontSubtitle
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.margins: AppTheme.spacingLarge
            Layout.bottomMargin: 0
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacing
            Layout.rightMargin: AppTheme.spacingLarge
            ToolButton {
                objectName: "filesDialogUp"
                contentItem: Icon {
                    name: "arrow_upward"
                }
                Accessible.name: ToolTip.text
                enabled: String(folders.parentFolder).length > 0
                ToolTip.visible: hovered
                ToolTip.text: qsTr("common_back")
                onClicked: root.goUp()
            }
            TextField {
                id: pathField
                objectName: "filesDialogPath"
                Layout.fillWidth: true
                text: FilePickerSupport.pathOf(root.folder)
                selectByMouse: true
                onAccepted: {
                    if (!root.goTo(pathField.text))
                        pathField.text = FilePickerSupport.pathOf(root.folder);
                }
            }
        }
    }

    ListView {
        id: list
        anchors.fill: parent
        objectName: "filesDialogList"
        clip: true
        focus: true
        keyNavigationEnabled: true
        highlightMoveDuration: 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
        }
        model: FolderListModel {
            id: folders
            folder: root.folder
            nameFilters: root.globs()
            showDirsFirst: true
            showDotAndDotDot: false
            sortCaseSensitive: false
        }
        Keys.onSpacePressed: root.activate(list.currentIndex)
        Keys.onReturnPressed: root.take()
        Keys.onEnterPressed: root.take()
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Backspace) {
                root.goUp();
                event.accepted = true;
            } else if (event.key === Qt.Key_L && event.modifiers === Qt.ControlModifier) {
                pathField.selectAll();
                pathField.forceActiveFocus();
                event.accepted = true;
            }
        }
        delegate: CheckDelegate {
            id: row
            required property int index
            required property url fileUrl
            required property string fileName
            required property bool fileIsDir
            width: ListView.view.width
            text: row.fileName
            highlighted: ListView.isCurrentItem
            focusPolicy: Qt.NoFocus
            checkable: false
            checked: root.isChosen(String(row.fileUrl))
            indicator.visible: !row.fileIsDir
            // A folder shows its icon before the name; a file's name leaves room for the box.
            contentItem: RowLayout {
                spacing: AppTheme.spacing
                Icon {
                    visible: row.fileIsDir
                    name: "folder"
                    font.pixelSize: AppTheme.iconMedium
                }
                Label {
                    Layout.fillWidth: true
                    Layout.rightMargin: row.indicator.visible ? row.indicator.width + row.spacing : 0
                    text: row.text
                    font: row.font
                    elide: Text.ElideRight
                }
            }
            onClicked: {
                list.currentIndex = row.index;
                root.activate(row.index);
            }
        }
    }
}
