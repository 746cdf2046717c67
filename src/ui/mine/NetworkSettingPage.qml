pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Prefs
import Reader.Shared
import Reader.Mine

// The network limits: concurrent tasks, the pause of a search, the days search results are kept.
Page {
    id: root

    required property NetworkSettingLogic controller
    property string routeName: ""
    property int routeId: 0

    objectName: "networkSettingPage"
    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr("mine_main_network")
    }
    Component.onCompleted: root.controller.ready()

    Flickable {
        id: scroll
        readonly property real availableWidth: scroll.width
        anchors.fill: parent
        contentHeight: scrollColumn.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
        }
        ColumnLayout {
            id: scrollColumn
            width: scroll.availableWidth
            spacing: 0
            Repeater {
                model: [{
                        "key": "concurrency",
                        "title": "mine_network_concurrency",
                        "tips": "mine_network_concurrencyTips",
                        "from": 1,
                        "to": 16
                    }, {
                        "key": "pauseCount",
                        "title": "mine_network_pauseCount",
                        "tips": "mine_network_pauseCountTips",
                        "from": 0,
                        "to": 1000
                    }, {
                        "key": "searchCacheDay",
                        "title": "mine_network_searchCacheDay",
                        "tips": "mine_network_searchCacheDayTips",
                        "from": 0,
                        "to": 30
                    }]
                delegate: SettingRow {
                    id: row
                    required property var modelData
                    implicitHeight: 80
                    title: qsTr(row.modelData.title)
                    subtitle: qsTr(row.modelData.tips)
                    NumberStepper {
                        objectName: "stepper_" + row.modelData.key
                        from: row.modelData.from
                        to: row.modelData.to
                        value: PrefGroups.network[row.modelData.key]
                        onReported: value => PrefGroups.network[row.modelData.key] = Math.round(value)
                    }
                }
            }
            Item {
                Layout.preferredHeight: 100
            }
        }
    }
}
