pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Router
import Reader.Shared
import Reader.Sources

// Picks the sources and the groups a search uses: one tab each.
Page {
    id: root
    objectName: "chooseSourcePage"

    required property ChooseSourceLogic controller
    property string routeName
    property int routeId

    background: Rectangle {
        color: AppTheme.background
    }

    header: ToolBar {
        Material.foreground: AppTheme.onSurface
        background: Rectangle {
            color: AppTheme.appBarColor
        }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                contentItem: Icon {
                    name: "arrow_back"
                }
                Accessible.name: qsTr("common_back")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: Router.pop(undefined)
            }
            TabBar {
                id: tabs
                objectName: "chooseTabs"
                Layout.fillWidth: true
                background: null
                TabButton {
                    text: qsTr("search_all")
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.bold: tabs.currentIndex === 0
                    width: implicitWidth
                }
                TabButton {
                    text: qsTr("source_group")
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.bold: tabs.currentIndex === 1
                    width: implicitWidth
                }
            }
            ToolButton {
                objectName: "chooseConfirm"
                text: qsTr("common_confirm")
                onClicked: root.controller.onConfirm()
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabs.currentIndex

        ColumnLayout {
            spacing: AppTheme.spacingSmall
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 6
                RTextField {
                    objectName: "chooseSearch"
                    Layout.fillWidth: true
                    hint: qsTr("source_hint")
                    onEdited: text => root.controller.setKeyword(text)
                    onCleared: root.controller.setKeyword("")
                }
                ToolButton {
                    objectName: "onlySelected"
                    contentItem: Icon {
                        name: root.controller.onlySelected ? "check_box" : "check_box_outline_blank"
                        font.pixelSize: AppTheme.icon
                    }
                    Accessible.name: qsTr("source_selected")
                    font.pixelSize: AppTheme.fontTitle
                    onClicked: root.controller.toggleOnlySelected()
                }
            }
            GridView {
                id: grid
                objectName: "chooseGrid"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: root.controller.model
                readonly property int columns: Math.max(1, Math.floor(width / 380))
                cellWidth: width / columns
                cellHeight: 54
                ScrollBar.vertical: ScrollBar {
                    width: 20
                    interactive: true
                }
                delegate: Item {
                    id: cell
                    required property string url
                    required property string name
                    required property string group
                    required property bool enabled
                    required property bool exploreUsable
                    required property color signalColor
                    required property bool checked
                    width: grid.cellWidth
                    height: grid.cellHeight
                    SourceRow {
                        anchors.fill: parent
                        anchors.margins: 2
                        url: cell.url
                        name: cell.name
                        group: cell.group
                        enabled: cell.enabled
                        exploreUsable: cell.exploreUsable
                        signalColor: cell.signalColor
                        checked: cell.checked
                        showCheck: true
                        onTapped: root.controller.toggleSelect(cell.url)
                        onCheckChanged: value => root.controller.check(cell.url, value)
                        onSwitched: value => root.controller.toggle(cell.url, value)
                    }
                }
            }
        }

        SourceGroupPage {
            logic: root.controller.groupLogic() as SourceGroupLogic
            embed: true
        }
    }
}
