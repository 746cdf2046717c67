// Loaded parts reach the root by id (bound components fail inside Loaders under Qt 6.4).
// qmllint disable unqualified
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// One book of a grid: the cover with its marks, the name (or origin) and the unread line with
// the more-menu. A right click or a long press without a handler opens the menu.
// The book goes null in a pooled or leaving delegate once its list reloads: every use is guarded.
Control {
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
    // The book's own menu is built only when it opens: a tile shown while scrolling never asks for it.
    readonly property bool hasMenu: root.menuItems === null || root.menuItems.length > 0

    function entries(): var {
        return root.menuItems === null ? (root.book?.menuItems ?? []) : root.menuItems;
    }

    signal tapped(BookItem book)
    signal longPressed(BookItem book)
    // A choice in the more-menu (its key).
    signal menuChosen(string key)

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

    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitWidth: root.coverSize.width
    Accessible.name: root.book?.name ?? ""
    Keys.onReturnPressed: root.tap()
    Keys.onEnterPressed: root.tap()
    Keys.onMenuPressed: root.openMenu()

    contentItem: ColumnLayout {
        spacing: 0

        Item {
            objectName: "coverBlock"
            Layout.preferredWidth: root.coverSize.width
            Layout.preferredHeight: root.coverSize.height
            CoverImage {
                anchors.fill: parent
                book: root.book
                radius: 5
            }
            Rectangle {
                anchors.fill: parent
                color: "white"
                opacity: root.hovered || root.visualFocus ? 0.12 : 0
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
            Label {
                objectName: "selectMark"
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                anchors.margins: 2
                visible: root.isEdit
                text: root.isSelected ? "\u25C9" : "\u25CB"
                color: "red"
                font.pixelSize: 18
            }
            TapHandler {
                onTapped: root.tap()
                onLongPressed: root.longPressHandled ? root.longPressed(root.book) : root.openMenu()
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: root.openMenu()
            }
        }
        Item {
            visible: root.showOrigin
            implicitHeight: 8
        }
        Item {
            Layout.preferredWidth: root.coverSize.width
            implicitHeight: 18
            Label {
                objectName: "tileLabel"
                width: parent.width
                rightPadding: 6
                text: root.showOrigin ? (root.book?.origin ?? "") : (root.book?.name ?? "")
                font.pixelSize: 12
                clip: true
                maximumLineCount: 1
            }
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
        Label {
            objectName: "tileOrigin"
            visible: !root.showOrigin
            text: root.book?.origin ?? ""
            font.pixelSize: 8
            opacity: 0.5
            color: AppTheme.secondary
            elide: Text.ElideRight
            Layout.preferredWidth: root.coverSize.width
        }
        RowLayout {
            visible: !root.showOrigin
            spacing: 2
            Layout.preferredWidth: root.coverSize.width
            Label {
                objectName: "tileUnread"
                text: root.book?.unreadText ?? ""
                font.pixelSize: 10
                opacity: 0.5
                color: AppTheme.secondary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            // A plain glyph with its own hover and tap: a styled button per tile is the dearest
            // part of a new tile.
            MouseArea {
                objectName: "moreButton"
                visible: root.hasMenu
                hoverEnabled: true
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("common_moreMenu")
                onClicked: root.shownMenu().popup(this, 0, height)
                Rectangle {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    radius: 12
                    color: AppTheme.onSurface
                    opacity: (parent as MouseArea).containsMouse ? 0.1 : 0
                }
                Text {
                    anchors.fill: parent
                    text: "\u22EE"
                    font.pixelSize: 16
                    color: AppTheme.onSurface
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    // The menu is made at its first opening: a list makes a row per book shown.
    property BookMenu bookMenu: null

    function shownMenu(): BookMenu {
        if (!root.bookMenu)
            root.bookMenu = menuComponent.createObject(root) as BookMenu;
        return root.bookMenu;
    }

    Component {
        id: menuComponent
        BookMenu {
            objectName: "bookMenu"
            entries: root.entries()
            onChosen: key => root.menuChosen(key)
        }
    }
}
