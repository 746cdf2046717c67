pragma ComponentBehavior: Bound
import QtQuick
import Reader.Home

// The history tab: the books read, the empty view, and the selection bar made (from its file)
// when the history is first edited.
Item {
    id: root

    required property HomeShelfLogic controller
    readonly property RecordLogic record: root.controller.record
    readonly property BookShelfView books: recordView

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: recordSelectionBar.visible ? recordSelectionBar.top : parent.bottom

        BookShelfView {
            id: recordView
            objectName: "recordView"
            anchors.fill: parent
            focus: root.controller.tab === 1
            logic: root.record
            grid: false
            shelfButtons: true
        }
        EmptyShelf {
            anchors.fill: parent
            visible: root.record.books.count === 0
            loading: root.record.loading
            filterActive: root.controller.filterActive
            onRedoFilter: root.controller.toggleFilterShow()
            onCleanFilter: root.controller.cleanFilter(1)
            onLocalImport: root.controller.localImport()
            onAddSource: root.record.toSourcePage()
            onSearch: root.controller.toSearch()
        }
    }
    Loader {
        id: recordSelectionBar
        active: root.record.editing || item !== null
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: root.record.editing

        function make(): void {
            if (recordSelectionBar.active && !recordSelectionBar.item)
                recordSelectionBar.setSource(Qt.resolvedUrl("SelectionBar.qml"), {
                        "objectName": "recordSelectionBar",
                        "logic": root.record
                    });
        }
        onActiveChanged: recordSelectionBar.make()
        Component.onCompleted: recordSelectionBar.make()
        onLoaded: {
            const bar = recordSelectionBar.item as SelectionBar;
            bar.actions = Qt.binding(() => [{
                            "key": "delete",
                            "label": "common_delete"
                        }, {
                            "key": "shift",
                            "label": root.record.isShiftIn ? "shelf_shiftIn" : "shelf_shiftOut"
                        }]);
            bar.chosen.connect(key => key === "delete" ? root.record.removeSelection() : root.record.shiftSelection());
        }
    }
}
