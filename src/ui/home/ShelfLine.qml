import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Home

// One cell of the shelf's list: a book's row in its row of the list (see BookShelfView).
BookRow {
    id: line

    required property int index
    // The row the repeater places the cell in: its cells, its first book and its shelf.
    readonly property ShelfRow row: line.parent as ShelfRow
    readonly property BookShelfView shelf: line.row ? line.row.shelf as BookShelfView : null
    readonly property var cell: line.row ? line.row.cells[line.index] ?? null : null

    x: line.index * (line.shelf?.cellWidth ?? 0)
    width: (line.shelf?.cellWidth ?? 0) - (line.shelf?.spacing ?? 0)
    height: line.shelf?.cellHeight ?? 0
    visible: line.cell !== null
    book: line.cell ? line.cell.book : null
    isEdit: line.shelf?.logic.editing ?? false
    isSelected: line.cell ? line.cell.selected : false
    tapHandled: true
    longPressHandled: true
    coverTapHandled: true
    trailing: (line.shelf?.shelfButtons ?? false) && !line.shelf.logic.editing ? shelfButton : null
    onTapped: {
        line.shelf.currentIndex = line.row.first + line.index;
        line.shelf.activate(line.shelf.currentIndex);
    }
    onCoverTapped: line.shelf.activate(line.row.first + line.index)
    onLongPressed: line.shelf.logic.toggleEdit()
    onMenuChosen: key => {
        if (line.cell)
            line.shelf.logic.onAction(line.cell.bookUrl, key);
    }
    Connections {
        target: line.row
        function onMenuWanted(column: int): void {
            if (column === line.index)
                line.openMenu();
        }
    }

    // The button is loaded inside BookRow: a Loader cannot make a bound component under Qt 6.4,
    // so it is made plain and bound to the line once loaded.
    Component {
        id: shelfButton
        RoundButton {
            objectName: "shelfButton"
            flat: true
            contentItem: Icon {
                name: "add"
            }
            ToolTip.visible: hovered && Accessible.name.length > 0
            ToolTip.text: Accessible.name
        }
    }
    onTrailingLoaded: item => {
        const button = item as RoundButton;
        if (!button)
            return;
        (button.contentItem as Icon).name = Qt.binding(() => line.cell?.onShelf ? "check" : "add");
        button.Accessible.name = Qt.binding(() => qsTr(line.cell?.onShelf ? "home_shelf" : "shelf_shiftIn"));
        button.clicked.connect(() => {
                if (line.cell)
                    line.shelf.logic.onAction(line.cell.bookUrl, "shelf_shiftIn");
            });
    }
}
