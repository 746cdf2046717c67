pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Shared
import Reader.Mine

// The pages opened in the web view, newest first, grouped by the day of the last visit; a star
// keeps a page among the favourite sites.
Page {
    id: root

    required property HistoryLogic controller
    property string routeName: ""
    property int routeId: 0

    objectName: "historyPage"
    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr("mine_main_history")
        ToolButton {
            objectName: "cleanButton"
            text: qsTr("common_clean")
            onClicked: clearDialog.open()
        }
    }

    ClearDialog {
        id: clearDialog
        title: qsTr("common_confirmDelete")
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
        objectName: "historyList"
        anchors.fill: parent
        visible: list.count > 0
        model: root.controller.rows
        dayConfirmKey: "mine_history_confirm"
        onRemoveDay: day => root.controller.removeDay(day)
        // The next page when the end comes into view.
        function more(): void {
            if (list.count > 0 && list.atYEnd && root.controller.hasMore)
                root.controller.onLoading();
        }
        onAtYEndChanged: list.more()
        onCountChanged: list.more()
        delegate: SiteRow {
            id: row
            required property string name
            required property string url
            required property bool starred
            required property int index
            objectName: "historyRow"
            title: row.name
            subtitle: row.url
            onClicked: root.controller.openRow(row.index)
            onActed: root.controller.removeRow(row.index)
            ToolButton {
                objectName: "starButton"
                contentItem: Icon {
                    name: row.starred ? "star" : "star_border"
                    font.pixelSize: AppTheme.icon
                }
                font.pixelSize: AppTheme.fontTitle
                Material.foreground: AppTheme.favorite
                Accessible.name: qsTr("mine_main_favorite")
                onClicked: root.controller.starRow(row.index)
            }
        }
        footer: Item {
            width: list.width
            height: root.controller.hasMore ? 48 : 24
            BusyIndicator {
                anchors.centerIn: parent
                visible: root.controller.hasMore && list.count > 0
                running: visible
                implicitWidth: 24
                implicitHeight: 24
            }
        }
    }
    EmptyLoadingIndicator {
        anchors.centerIn: parent
        visible: list.count === 0 && root.controller.loading
    }
    EmptyView {
        anchors.centerIn: parent
        visible: list.count === 0 && !root.controller.loading
    }
}
