// Loaded parts reach the root by id (bound components fail inside Loaders under Qt 6.4).
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Reader.Shared

// One book of a grid: the cover with its marks, the name (or origin) and the unread line with
// the more-menu. A right click or a long press without a handler opens the menu.
// The book goes null in a pooled or leaving delegate once its list reloads: every use is guarded.
// A tile is made for every book scrolled into view: it is built of plain items (no control,
// layout or styled label), and its menu is made at its first opening.
FocusScope {
    id: root

    required property BookItem book
    property size coverSize: Qt.size(90, 120)
    property bool isEdit: false
    property bool isSelected: false
    // The label shows the origin; the origin and unread lines are left out.
    property bool showOrigin: false
    // null: the book's own menu; an empty list: no menu.
    property var menuItems: null
    // Set by a page that handles the signal itself; otherwise a tap opens the book in the
    // reader and a long press opens the menu.
    property bool tapHandled: false
    property bool longPressHandled: false
    readonly property bool hovered: hover.hovered
    // The book's own menu is built only when it opens: a tile shown while scrolling never asks for it.
    readonly property bool hasMenu: root.menuItems === null || root.menuItems.length > 0

    signal tapped(BookItem book)
    signal longPressed(BookItem book)
    // A choice in the more-menu (its key).
    signal menuChosen(string key)

    function entries(): var {
        return root.menuItems === null ? (root.book?.menuItems ?? []) : root.menuItems;
    }

    function tap() {
        if (root.tapHandled)
            root.tapped(root.book);
        else
            root.book?.openInReader();
    }

    function openMenu() {
        if (root.hasMenu && root.entries().length > 0)
            root.shownMenu().popup();
    }

    activeFocusOnTab: true
    implicitWidth: root.coverSize.width
    implicitHeight: root.coverSize.height + (root.showOrigin ? 26 : 18 + 12 + 24)
    Accessible.name: root.book?.name ?? ""
    Accessible.role: Accessible.ListItem
    Keys.onReturnPressed: root.tap()
    Keys.onEnterPressed: root.tap()
    Keys.onMenuPressed: root.openMenu()

    // One area takes the hover, the taps, the long press and the right click of the whole tile.
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        readonly property bool hovered: hover.containsMouse
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                root.openMenu();
            else
                root.tap();
        }
        onPressAndHold: mouse => {
            if (mouse.button === Qt.LeftButton)
                root.longPressHandled ? root.longPressed(root.book) : root.openMenu();
        }
    }

    Item {
        id: coverBlock
        objectName: "coverBlock"
        width: root.coverSize.width
        height: root.coverSize.height
        CoverImage {
            anchors.fill: parent
            book: root.book
            radius: 5
        }
        Rectangle {
            anchors.fill: parent
            color: "white"
            visible: root.hovered || root.activeFocus
            opacity: 0.12
            radius: 5
        }
        // Made only while the book updates: a spinner per tile costs a frame while scrolling.
        Loader {
            objectName: "updating"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 2
            width: 16
            height: 16
            active: root.book?.updating ?? false
            visible: active
            sourceComponent: BusyIndicator {
                padding: 0
                running: true
            }
        }
        Icon {
            objectName: "selectMark"
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            anchors.margins: 2
            visible: root.isEdit
            // No glyph to lay out while the list is not selecting.
            name: !root.isEdit ? "" : root.isSelected ? "radio_button_checked" : "radio_button_unchecked"
            color: "red"
            font.pixelSize: AppTheme.iconMedium
        }
    }
    Text {
        objectName: "tileLabel"
        y: coverBlock.height + (root.showOrigin ? 8 : 0)
        width: root.coverSize.width
        height: 18
        rightPadding: 6
        verticalAlignment: Text.AlignVCenter
        text: root.showOrigin ? (root.book?.origin ?? "") : (root.book?.name ?? "")
        color: AppTheme.onSurface
        font.pixelSize: AppTheme.fontSmall
        clip: true
        maximumLineCount: 1
        Rectangle {
            objectName: "newDot"
            visible: root.book?.hasNewChapters ?? false
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 4
            height: 4
            radius: 2
            color: "red"
        }
    }
    Text {
        objectName: "tileOrigin"
        y: coverBlock.height + 18
        visible: !root.showOrigin
        width: root.coverSize.width
        height: 12
        text: root.book?.origin ?? ""
        font.pixelSize: AppTheme.fontMicro
        opacity: 0.5
        color: AppTheme.secondary
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        objectName: "tileUnread"
        y: coverBlock.height + 30
        visible: !root.showOrigin
        width: root.coverSize.width - (moreButton.visible ? 26 : 0)
        height: 24
        verticalAlignment: Text.AlignVCenter
        text: root.book?.unreadText ?? ""
        font.pixelSize: AppTheme.fontLabelSmall
        opacity: 0.5
        color: AppTheme.secondary
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    // A plain glyph with its own hover and tap: a styled button per tile is the dearest part
    // of a new tile.
    MouseArea {
        id: moreButton
        objectName: "moreButton"
        x: root.coverSize.width - 24
        y: coverBlock.height + 30
        width: 24
        height: 24
        visible: !root.showOrigin && root.hasMenu
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("common_moreMenu")
        onClicked: root.shownMenu().popup(this, 0, height)
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: AppTheme.onSurface
            opacity: 0.1
            visible: moreButton.containsMouse
        }
        Icon {
            anchors.fill: parent
            name: "more_vert"
            font.pixelSize: AppTheme.iconSmall
            color: AppTheme.onSurface
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    // The menu is loaded from its file at its first opening (a list makes a row per book shown),
    // and typed by its template: naming its own type would compile it and the styled menu
    // controls with the row.
    property T.Menu bookMenu: null

    function shownMenu(): T.Menu {
        if (!root.bookMenu) {
            const menu = Qt.createComponent("BookMenu.qml").createObject(root, {
                    "objectName": "bookMenu"
                });
            menu.entries = Qt.binding(() => root.entries());
            menu.chosen.connect(key => root.menuChosen(key));
            root.bookMenu = menu as T.Menu;
        }
        return root.bookMenu;
    }
}
