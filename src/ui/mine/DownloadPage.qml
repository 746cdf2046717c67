pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Mine

// The file downloads of the web view: pause, resume, hand a finished file on, open it in the
// reader, delete tasks by row, day or range.
Page {
    id: root

    required property DownloadsScreen controller
    property string routeName: ""
    property int routeId: 0

    objectName: "downloadPage"
    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr("mine_main_download")
        ToolButton {
            objectName: "cleanButton"
            text: qsTr("common_clean")
            onClicked: clearDialog.open()
        }
    }

    ClearDialog {
        id: clearDialog
        title: qsTr("mine_download_clean")
        onRangeChosen: range => root.controller.clearRange(range)
    }
    Connections {
        target: root.controller
        function onCleared(ok: bool) {
            if (ok)
                clearDialog.close();
        }
    }

    // DownStatus: 1 resumed, 5 finished.
    readonly property int resumed: 1
    readonly property int finished: 5

    DayListView {
        id: list
        objectName: "downloadList"
        anchors.fill: parent
        visible: list.count > 0
        model: root.controller.model
        dayConfirmKey: "mine_download_confirm"
        onRemoveDay: day => root.controller.removeDay(day)
        delegate: SiteRow {
            id: row
            required property string fileName
            required property string url
            required property int status
            required property real progress
            required property string rateText
            required property int index
            objectName: "downloadRow"
            implicitHeight: 64
            title: row.fileName + "   " + row.rateText
            subtitle: row.url
            onClicked: root.controller.openRow(row.index)
            onActed: root.controller.remove(row.index)
            ToolButton {
                objectName: "taskButton"
                contentItem: Icon {
                    name: row.status === root.resumed ? "pause" : row.status === root.finished ? "ios_share" : "file_download"
                    font.pixelSize: AppTheme.icon
                }
                font.pixelSize: AppTheme.fontSubtitle
                Accessible.name: qsTr(row.status === root.resumed ? "mine_download_pause" : row.status === root.finished ? "common_export" : "mine_download_start")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: root.controller.actRow(row.index)
            }
            ProgressBar {
                parent: row.background
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 2
                indeterminate: row.status === root.resumed && row.progress >= 1
                value: row.progress < 1 ? row.progress : (row.status === root.resumed ? 1 : 0.5)
            }
        }
    }
    EmptyView {
        anchors.centerIn: parent
        visible: list.count === 0
    }
}
