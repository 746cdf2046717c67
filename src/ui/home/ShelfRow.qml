import QtQuick
import Reader.Shared

// One row of the shelf's list (see BookShelfView): `columns` cells over the row's books, and
// the current book's mark while the list has the keys.
Item {
    id: shelfRow

    required property var cells
    required property int first
    // The shelf the row is in, which the cells read (see ShelfTile and ShelfLine).
    property Item shelf: null
    property int columns: 0
    property Component cellComponent: null
    property real cellWidth: 0
    property real spacing: 0
    // The shelf's current book, marked while `showsCurrent`.
    property int currentIndex: -1
    property bool showsCurrent: false

    // Asks the cell in `column` to open its book's menu.
    signal menuWanted(int column)

    function openMenu(book: int): void {
        shelfRow.menuWanted(book - shelfRow.first);
    }

    // The current book's place while the list has the keys: a tint and a ring.
    Rectangle {
        id: mark
        objectName: "currentMark"
        readonly property int column: shelfRow.currentIndex - shelfRow.first
        visible: shelfRow.showsCurrent && mark.column >= 0 && mark.column < shelfRow.cells.length
        x: mark.column * shelfRow.cellWidth - 3
        y: -3
        width: shelfRow.cellWidth - shelfRow.spacing + 6
        height: shelfRow.height + 6
        color: AppTheme.withAlpha(AppTheme.primary, 0.14)
        border.width: 2
        border.color: AppTheme.primary
        radius: 6
    }

    // One cell per column: the grid's tiles or the list's book rows, each its view part
    // alone, with nothing loaded inside it.
    Repeater {
        model: shelfRow.columns
        delegate: shelfRow.cellComponent
    }
}
