pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Mine

// The books whose chapters are or were cached, with their progress: pause or resume the caching,
// export a book as text, open it, delete records by row, day or range.
Page {
    id: root

    required property CachedBooksScreen controller
    property string routeName: ""
    property int routeId: 0

    objectName: "cacheBookPage"
    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr("mine_main_cacheBook")
        subtitle: qsTr("book_cacheTips")
        subtitleColor: AppTheme.error
        ToolButton {
            objectName: "cleanButton"
            text: qsTr("common_clean")
            onClicked: clearDialog.open()
        }
    }

    ClearDialog {
        id: clearDialog
        title: qsTr("mine_cacheBook_clean")
        onRangeChosen: range => root.controller.clearRange(range)
    }
    Connections {
        target: root.controller
        function onCleared(ok: bool) {
            if (ok)
                clearDialog.close();
        }
    }

    DayListView {
        id: list
        objectName: "cacheBookList"
        anchors.fill: parent
        visible: list.count > 0
        model: root.controller.model
        dayConfirmKey: "mine_cacheBook_confirm"
        onRemoveDay: day => root.controller.removeDay(day)
        delegate: SiteRow {
            id: row
            required property string bookUrl
            required property string bookName
            required property string sourceName
            required property var run
            required property int index
            objectName: "cacheBookRow"
            implicitHeight: 68
            title: row.bookName + (row.sourceName.length > 0 ? "  \u00B7 " + row.sourceName : "")
            subtitle: row.bookUrl + "   " + (row.run ? row.run.progressText : "")
            onClicked: root.controller.tap(row.index)
            onActed: root.controller.remove(row.index)
            ToolButton {
                objectName: "exportButton"
                contentItem: Icon {
                    name: "file_download"
                    font.pixelSize: AppTheme.icon
                }
                font.pixelSize: AppTheme.fontSubtitle
                Accessible.name: qsTr("semantic_export")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("common_export")
                onClicked: root.controller.exportRow(row.index)
            }
            ToolButton {
                id: cacheButton
                objectName: "cacheButton"
                readonly property bool running: row.run ? row.run.isRunning : false
                contentItem: Icon {
                    name: cacheButton.running ? "pause" : "cloud_download"
                    font.pixelSize: AppTheme.icon
                }
                font.pixelSize: AppTheme.fontSubtitle
                Accessible.name: qsTr(running ? "mine_download_pause" : "mine_download_start")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: root.controller.toggle(row.index)
                BusyIndicator {
                    anchors.fill: parent
                    visible: parent.running
                    running: visible
                }
            }
            ProgressBar {
                parent: row.background
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 2
                value: row.run ? row.run.progress : 0
            }
        }
    }
    EmptyView {
        anchors.centerIn: parent
        visible: list.count === 0
    }
}
