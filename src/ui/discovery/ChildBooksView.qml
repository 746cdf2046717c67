pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Discovery

// The paged books of a category: pull down (or F5) refreshes, the end of the list loads more.
Item {
    id: root
    objectName: "childBooksView"

    required property ChildBooksLogic controller

    // A list that ends inside the view has reached its end: the next page follows, until a page
    // brings nothing or fails.
    function fillView(): void {
        const c = root.controller;
        if (list.count > 0 && list.atYEnd && !c.refreshing && !c.loadingMore && !c.noMore && !c.failed)
            c.loadMore();
    }
    // After the list has laid out what changed.
    Timer {
        id: fill
        interval: 0
        onTriggered: root.fillView()
    }
    Connections {
        target: root.controller
        function onLoadStateChanged() {
            fill.restart();
        }
    }

    GridView {
        id: list
        objectName: "booksList"
        // A wide window lays the rows out in columns of at least 360.
        readonly property int columns: Math.max(1, Math.floor(width / 360))
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingLarge
        anchors.rightMargin: AppTheme.spacingLarge
        cellWidth: width / columns
        cellHeight: 92 + 16
        visible: count > 0
        model: root.controller.model
        bottomMargin: 100
        boundsBehavior: Flickable.DragAndOvershootBounds
        keyNavigationEnabled: true
        focus: true
        ScrollBar.vertical: ScrollBar {
        }
        delegate: Item {
            id: cell
            required property BookItem book
            required property bool onShelf
            required property int index
            width: list.cellWidth - 8
            height: 92
            BookRow {
                anchors.fill: parent
                anchors.rightMargin: 48
                book: cell.book
                online: true
                tapHandled: true
                onTapped: root.controller.openRow(cell.index)
                Keys.onReturnPressed: root.controller.openRow(cell.index)
            }
            ToolButton {
                objectName: "shelfButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Icon {
                    name: cell.onShelf ? "check" : "add"
                    font.pixelSize: AppTheme.icon
                }
                font.pixelSize: AppTheme.fontTitle
                Accessible.name: cell.onShelf ? qsTr("home_shelf") : qsTr("book_addToShelf")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: root.controller.shiftInRow(cell.index)
            }
        }
        onHeightChanged: fill.restart()
        onAtYEndChanged: {
            if (atYEnd && count > 0 && !root.controller.refreshing)
                root.controller.loadMore();
        }
        onDragEnded: {
            if (contentY < -80)
                root.controller.refresh();
        }
        Keys.onPressed: event => {
            if (event.key === Qt.Key_F5) {
                root.controller.refresh();
                event.accepted = true;
            } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && list.currentIndex >= 0) {
                root.controller.openRow(list.currentIndex);
                event.accepted = true;
            }
        }
    }

    BusyIndicator {
        objectName: "refreshIndicator"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        height: 40
        running: root.controller.refreshing && list.count > 0
        visible: running
    }
    Label {
        objectName: "footerText"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: AppTheme.spacingLarge
        anchors.horizontalCenter: parent.horizontalCenter
        visible: list.count > 0 && (root.controller.loadingMore || root.controller.failed)
        text: root.controller.failed ? qsTr("common_clickRetry") : qsTr("common_loading")
        color: AppTheme.onSurfaceVariant
        TapHandler {
            onTapped: root.controller.loadMore()
        }
    }

    ColumnLayout {
        objectName: "booksEmpty"
        anchors.centerIn: parent
        spacing: AppTheme.spacingLarge
        visible: list.count === 0
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "inbox"
            font.pixelSize: AppTheme.iconLarge
            opacity: 0.6
        }
        Label {
            objectName: "booksEmptyText"
            Layout.alignment: Qt.AlignHCenter
            text: root.controller.page < 2 ? qsTr("common_loading") : qsTr("common_empty")
            color: AppTheme.onSurfaceVariant
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: AppTheme.spacingLarge
            visible: root.controller.page > 1
            Button {
                objectName: "retryButton"
                text: qsTr("web_refresh")
                contentItem: IconText {
                    iconName: "refresh"
                }
                onClicked: root.controller.refreshDiscovery()
            }
            Button {
                objectName: "disableButton"
                text: qsTr("discovery_disable")
                contentItem: IconText {
                    iconName: "visibility_off"
                }
                onClicked: root.controller.disableDiscovery()
            }
        }
    }
}
