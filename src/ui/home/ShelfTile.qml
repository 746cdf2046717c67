import QtQuick
import Reader.Shared
import Reader.Home

// One cell of the shelf's grid: a book's tile in its row of the list (see BookShelfView).
BookTile {
    id: tile

    required property int index
    // The row the repeater places the cell in: its cells, its first book and its shelf.
    readonly property ShelfRow row: tile.parent as ShelfRow
    readonly property BookShelfView shelf: tile.row ? tile.row.shelf as BookShelfView : null
    readonly property var cell: tile.row ? tile.row.cells[tile.index] ?? null : null

    x: tile.index * (tile.shelf?.cellWidth ?? 0)
    width: tile.shelf?.coverWidth ?? 0
    height: tile.shelf?.cellHeight ?? 0
    visible: tile.cell !== null
    book: tile.cell ? tile.cell.book : null
    coverSize: Qt.size(tile.width, tile.width / 0.66)
    isEdit: tile.shelf?.logic.editing ?? false
    isSelected: tile.cell ? tile.cell.selected : false
    tapHandled: true
    longPressHandled: true
    onTapped: {
        tile.shelf.currentIndex = tile.row.first + tile.index;
        tile.shelf.activate(tile.shelf.currentIndex);
    }
    onLongPressed: tile.shelf.logic.toggleEdit()
    onMenuChosen: key => {
        if (tile.cell)
            tile.shelf.logic.onAction(tile.cell.bookUrl, key);
    }
    Connections {
        target: tile.row
        function onMenuWanted(column: int): void {
            if (column === tile.index)
                tile.openMenu();
        }
    }
}
