pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Library
import Reader.Router

// Every book of one group of the change of source; a pick returns through that page.
Page {
    id: root
    objectName: "moreBookPage"

    property string routeName: ""
    property int routeId: 0
    required property MoreBookLogic controller
    readonly property MoreBookLogic logic: root.controller

    Component.onCompleted: {
        root.logic.ready();
        scrollTimer.start();
    }
    Keys.onEscapePressed: Router.pop(undefined)

    // The book being re-sourced in the middle of the view once the rows are laid out.
    Timer {
        id: scrollTimer
        interval: 300
        onTriggered: {
            const row = root.logic.currentRow();
            if (row >= 0)
                list.positionViewAtIndex(row, ListView.Center);
        }
    }

    background: Rectangle {
        color: AppTheme.surface
    }
    header: Rectangle {
        color: AppTheme.appBarColor
        implicitHeight: bar.implicitHeight + 8
        RowLayout {
            id: bar
            anchors.fill: parent
            anchors.topMargin: AppTheme.spacingSmall
            anchors.bottomMargin: AppTheme.spacingSmall
            ToolButton {
                contentItem: Icon {
                    name: "arrow_back"
                }
                Accessible.name: qsTr("common_back")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: Router.pop(undefined)
            }
            Label {
                objectName: "moreTitle"
                Layout.fillWidth: true
                text: root.logic.title
                font.pixelSize: AppTheme.fontSmall
            }
        }
    }

    ListView {
        id: list
        objectName: "moreBookList"
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLarge
        clip: true
        focus: true
        keyNavigationEnabled: true
        model: root.logic.books
        ScrollBar.vertical: ScrollBar {
        }
        Keys.onReturnPressed: root.logic.pick(list.currentIndex)
        Keys.onEnterPressed: root.logic.pick(list.currentIndex)
        delegate: ResultRow {
            id: row
            required property int index
            width: ListView.view.width
            mark: root.logic.books.count >= 0 ? root.logic.mark(row.index) : ""
            highlighted: ListView.isCurrentItem && ListView.view.activeFocus
            onTapped: root.logic.pick(row.index)
            onCoverTapped: root.logic.pick(row.index)
            onSourceTapped: root.logic.pick(row.index)
        }
    }
}
