// Delegates and loaded components reach the page by id (bound components fail inside Loaders
// under Qt 6.4), and preference groups are property maps qmllint cannot type.
// qmllint disable unqualified type property compiler
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Home

// The books of one tab: a grid of covers with as many columns as fit, or rows. Arrow keys move,
// Enter opens (or selects while selecting), Delete removes the selection, the menu key and a
// right click open a book's menu; pulling down past the top (or F5) updates every book.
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

    readonly property real spacing: root.grid ? 16 : 16
    readonly property real innerWidth: Math.max(0, view.width - 32)
    readonly property int columns: Math.max(1, Math.floor((root.innerWidth + root.spacing)
        / ((root.grid ? root.minCoverWidth : root.minRowWidth) + root.spacing)))
    readonly property real cellWidth: root.innerWidth / root.columns
    readonly property real coverWidth: root.cellWidth - root.spacing
    readonly property alias view: view

    function activate(index: int): void {
        const url = root.logic.books.urlAt(index);
        if (url.length === 0)
            return;
        if (root.logic.editing)
            root.logic.toggleSelect(url);
        else
            root.logic.open(url);
    }

    GridView {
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
        keyNavigationEnabled: true
        boundsBehavior: Flickable.DragOverBounds
        model: root.logic.books
        header: root.header
        cellWidth: root.cellWidth
        cellHeight: root.grid ? root.coverWidth / 0.66 + 64 : 92 + 16
        cacheBuffer: 400
        reuseItems: true
        highlightMoveDuration: 0
        highlight: Rectangle {
            color: AppTheme.primary
            opacity: view.activeFocus ? 0.14 : 0
            radius: 6
        }
        ScrollBar.vertical: ScrollBar {
            objectName: "bookScrollBar"
        }

        Keys.onReturnPressed: root.activate(view.currentIndex)
        Keys.onEnterPressed: root.activate(view.currentIndex)
        Keys.onSpacePressed: {
            if (root.logic.editing)
                root.logic.toggleSelect(root.logic.books.urlAt(view.currentIndex));
        }
        Keys.onDeletePressed: {
            if (root.logic.editing && root.logic.selectedCount > 0)
                root.logic.removeSelection();
        }
        Keys.onPressed: event => {
            if (event.key === Qt.Key_F5) {
                root.logic.upgradeAll();
                event.accepted = true;
            } else if (event.key === Qt.Key_Menu && view.currentItem) {
                const current = view.currentItem;
                current["openMenu"]();
                event.accepted = true;
            }
        }
        // A fresh list starts at its first book, so the keys have a place to start from.
        onCountChanged: {
            if (view.count > 0 && view.currentIndex < 0)
                view.currentIndex = 0;
        }
        onDragEnded: {
            if (view.verticalOvershoot < -72)
                root.logic.upgradeAll();
        }

        delegate: root.grid ? tileCell : rowCell
    }

    // A cell per book; the grid's and the list's are separate delegates, so a cell is its
    // view part alone, with nothing loaded inside it.
    Component {
        id: tileCell
        BookTile {
            id: cell
            required property int index
            required property string bookUrl
            required property bool selected

            width: view.cellWidth - root.spacing
            height: view.cellHeight
            coverSize: Qt.size(root.coverWidth, root.coverWidth / 0.66)
            isEdit: root.logic.editing
            isSelected: cell.selected
            tapHandled: true
            longPressHandled: true
            onTapped: {
                view.currentIndex = cell.index;
                root.activate(cell.index);
            }
            onLongPressed: root.logic.toggleEdit()
            onMenuChosen: key => root.logic.onAction(cell.bookUrl, key)
        }
    }
    Component {
        id: rowCell
        BookRow {
            id: cell
            required property int index
            required property string bookUrl
            required property bool selected
            required property bool onShelf

            width: view.cellWidth - root.spacing
            height: view.cellHeight
            isEdit: root.logic.editing
            isSelected: cell.selected
            tapHandled: true
            longPressHandled: true
            coverTapHandled: true
            trailing: root.shelfButtons && !root.logic.editing ? shelfButton : null
            onTapped: {
                view.currentIndex = cell.index;
                root.activate(cell.index);
            }
            onCoverTapped: root.activate(cell.index)
            onLongPressed: root.logic.toggleEdit()
            onMenuChosen: key => root.logic.onAction(cell.bookUrl, key)

            Component {
                id: shelfButton
                RoundButton {
                    objectName: "shelfButton"
                    flat: true
                    text: cell.onShelf ? "\u2713" : "+"
                    Accessible.name: qsTr(cell.onShelf ? "home_shelf" : "shelf_shiftIn")
                    onClicked: root.logic.onAction(cell.bookUrl, "shelf_shiftIn")
                }
            }
        }
    }
}
