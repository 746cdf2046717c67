pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Home

// The books of one tab: a grid of covers with as many columns as fit, or book rows in columns,
// both laid out as a list of rows. Arrow keys move across rows, Home and End go to the first
// and last book, Enter opens (or selects while selecting), Delete removes the selection, the
// menu key and a right click open a book's menu; pulling down past the top (or F5) updates
// every book.
FocusScope {
    id: root

    required property BookTabLogic logic
    property bool grid: false
    // History rows carry the shelf button (plus when off the shelf, a check mark when on it).
    property bool shelfButtons: false
    // The narrowest cover of the grid and the narrowest row.
    property real minCoverWidth: 104
    property real minRowWidth: 360
    property Component header: null

    readonly property real spacing: 16
    readonly property real innerWidth: Math.max(0, view.width - 32)
    readonly property int columns: Math.max(1, Math.floor((root.innerWidth + root.spacing) / ((root.grid ? root.minCoverWidth : root.minRowWidth) + root.spacing)))
    readonly property real cellWidth: root.innerWidth / root.columns
    readonly property real cellHeight: root.grid ? root.coverWidth / 0.66 + 64 : 92 + 16
    readonly property real coverWidth: root.cellWidth - root.spacing
    readonly property alias view: view
    readonly property int count: root.logic.books.count
    // The book the keys act on, -1 on an empty list.
    property int currentIndex: -1

    function activate(index: int): void {
        const url = root.logic.books.urlAt(index);
        if (url.length === 0)
            return;
        if (root.logic.editing)
            root.logic.toggleSelect(url);
        else
            root.logic.open(url);
    }

    // Makes book `index` (clamped to the list) the current one and scrolls its row into view.
    function moveTo(index: int): void {
        if (root.count === 0)
            return;
        root.currentIndex = Math.max(0, Math.min(root.count - 1, index));
        view.positionViewAtIndex(rows.rowOfBook(root.currentIndex), ListView.Contain);
    }

    // The cells' components, made from their files when the first row of books is made: a start
    // shows the shelf before its books are listed, so it compiles no cell (nor BookTile, BookRow
    // and the parts they use).
    readonly property var cellComponents: ({})
    function cellComponent(grid: bool): Component {
        const file = grid ? "ShelfTile.qml" : "ShelfLine.qml";
        let component = root.cellComponents[file];
        if (!component) {
            component = Qt.createComponent(file);
            if (component.status !== Component.Ready)
                console.warn(component.errorString());
            root.cellComponents[file] = component;
        }
        return component;
    }

    function openCurrentMenu(): void {
        const row = view.itemAtIndex(rows.rowOfBook(root.currentIndex)) as ShelfRow;
        if (row)
            row.openMenu(root.currentIndex);
    }

    // The current book follows its place like a view's current item: books inserted or removed
    // before it move it, a new list starts at its first book. The model tells its count after
    // these signals, so they read it from the model, not from `count`.
    Connections {
        target: root.logic.books
        function onModelReset(): void {
            root.currentIndex = root.logic.books.rowCount() > 0 ? 0 : -1;
        }
        function onRowsInserted(parent: var, first: int, last: int): void {
            if (root.currentIndex < 0)
                root.currentIndex = 0;
            else if (root.currentIndex >= first)
                root.currentIndex += last - first + 1;
        }
        function onRowsRemoved(parent: var, first: int, last: int): void {
            if (root.currentIndex > last)
                root.currentIndex -= last - first + 1;
            else if (root.currentIndex >= first)
                root.currentIndex = Math.min(first, root.logic.books.rowCount() - 1);
        }
    }
    Component.onCompleted: {
        root.currentIndex = root.count > 0 ? 0 : -1;
        if (root.count > 0)
            root.makeScrollBar();
    }

    // The scroll bar is made once the list first has books, after the rows they fill: a start
    // shows the list before its books are listed, and an empty list has nothing to scroll.
    property ScrollBar scrollBar: null
    onCountChanged: {
        if (root.count > 0 && !root.scrollBar) {
            // Qt.callLater is a property holding a function here: read, then called.
            const later = Qt.callLater;
            later(root.makeScrollBar);
        }
    }
    function makeScrollBar(): void {
        if (!root.scrollBar)
            root.scrollBar = scrollBarComponent.createObject(view) as ScrollBar;
    }
    Component {
        id: scrollBarComponent
        ScrollBar {
            objectName: "bookScrollBar"
        }
    }

    BookRowsModel {
        id: rows
        books: root.logic.books
        columns: root.columns
    }

    // A list of rows, each holding `columns` cells: a row scrolled out is pooled and rebound to
    // the row scrolled in, so scrolling and reloading make no new cells.
    ListView {
        id: view

        objectName: "bookView"
        anchors.fill: parent
        leftMargin: 16
        rightMargin: 16
        topMargin: 8
        bottomMargin: 100
        clip: true
        focus: true
        activeFocusOnTab: true
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.DragOverBounds
        model: rows
        header: root.header
        cacheBuffer: 400
        reuseItems: true
        ScrollBar.vertical: root.scrollBar

        Keys.onReturnPressed: root.activate(root.currentIndex)
        Keys.onEnterPressed: root.activate(root.currentIndex)
        Keys.onSpacePressed: {
            if (root.logic.editing)
                root.logic.toggleSelect(root.logic.books.urlAt(root.currentIndex));
        }
        Keys.onDeletePressed: {
            if (root.logic.editing && root.logic.selectedCount > 0)
                root.logic.removeSelection();
        }
        Keys.onPressed: event => {
            const current = root.currentIndex;
            const lastRow = Math.floor((root.count - 1) / root.columns);
            switch (event.key) {
            case Qt.Key_Left:
                if (current > 0)
                    root.moveTo(current - 1);
                break;
            case Qt.Key_Right:
                if (current < root.count - 1)
                    root.moveTo(current + 1);
                break;
            case Qt.Key_Up:
                if (current >= root.columns)
                    root.moveTo(current - root.columns);
                break;
            case Qt.Key_Down:
                if (Math.floor(current / root.columns) < lastRow)
                    root.moveTo(current + root.columns);
                break;
            case Qt.Key_Home:
                root.moveTo(0);
                break;
            case Qt.Key_End:
                root.moveTo(root.count - 1);
                break;
            case Qt.Key_F5:
                root.logic.upgradeAll();
                break;
            case Qt.Key_Menu:
                root.openCurrentMenu();
                break;
            default:
                return;
            }
            event.accepted = true;
        }
        onDragEnded: {
            if (view.verticalOvershoot < -72)
                root.logic.upgradeAll();
        }

        delegate: ShelfRow {
            shelf: root
            width: root.innerWidth
            height: root.cellHeight
            columns: root.columns
            cellComponent: root.cellComponent(root.grid)
            cellWidth: root.cellWidth
            spacing: root.spacing
            currentIndex: root.currentIndex
            showsCurrent: view.activeFocus
        }
    }
}
