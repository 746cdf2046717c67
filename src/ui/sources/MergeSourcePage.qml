pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Router
import Reader.Shared
import Reader.Sources

// Book sources of one site side by side: keep some by a quick rule or by hand, delete the rest.
Page {
    id: root
    objectName: "mergeSourcePage"

    required property MergeSourceLogic controller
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
            Label {
                Layout.fillWidth: true
                text: qsTr("source_merge_title")
                font.pixelSize: AppTheme.fontSubtitle
                color: AppTheme.onSurface
            }
        }
    }

    Label {
        objectName: "mergeEmpty"
        anchors.centerIn: parent
        visible: root.controller.groupCount === 0 && !root.controller.loading
        text: qsTr("source_merge_empty")
        color: AppTheme.onSurfaceVariant
    }

    ListView {
        id: list
        objectName: "mergeList"
        anchors.fill: parent
        visible: root.controller.groupCount > 0
        model: root.controller.model
        clip: true
        footer: Item {
            height: 100
        }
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
            required property string section
            required property bool sectionStart
            width: list.width
            height: row.height + (cell.sectionStart ? hostLabel.height : 0)
            Label {
                id: hostLabel
                objectName: "hostHeader"
                visible: cell.sectionStart
                width: parent.width
                text: cell.section
                padding: AppTheme.spacingMedium
                bottomPadding: AppTheme.spacingSmall
                font.bold: true
                color: AppTheme.primary
            }
            SourceRow {
                id: row
                y: cell.sectionStart ? hostLabel.height : 0
                width: parent.width
                height: 48
                url: cell.url
                name: cell.name
                group: cell.group
                enabled: cell.enabled
                exploreUsable: cell.exploreUsable
                signalColor: cell.signalColor
                checked: cell.checked
                showCheck: true
                showIcon: false
                onTapped: root.controller.toggleSelect(cell.url)
                onCheckChanged: value => root.controller.check(cell.url, value)
                onSwitched: value => root.controller.toggle(cell.url, value)
            }
        }
    }

    footer: Pane {
        Material.foreground: AppTheme.onSurface
        padding: AppTheme.spacing
        background: Rectangle {
            color: AppTheme.surface
            border.color: AppTheme.outlineVariant
        }
        ColumnLayout {
            anchors.fill: parent
            spacing: AppTheme.spacing
            Label {
                objectName: "mergeStatistic"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.fontSmall
                textFormat: Text.StyledText
                text: "<font color=\"" + AppTheme.secondary + "\">" + root.controller.statistic + "</font> " + qsTr("source_merge_tips")
                color: AppTheme.onSurface
            }
            Flow {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                spacing: AppTheme.spacingSmall
                Button {
                    flat: true
                    text: qsTr("source_merge_first")
                    onClicked: root.controller.keepFirst()
                }
                Button {
                    flat: true
                    text: qsTr("source_merge_enabled")
                    onClicked: root.controller.keepEnabled()
                }
                Button {
                    flat: true
                    text: qsTr("source_merge_fastest")
                    onClicked: root.controller.keepFastest()
                }
                Button {
                    flat: true
                    text: qsTr("source_merge_shortest")
                    onClicked: root.controller.keepShortest()
                }
                Label {
                    text: "|"
                    color: AppTheme.outline
                    height: 40
                    verticalAlignment: Text.AlignVCenter
                }
                Button {
                    objectName: "mergeCommit"
                    flat: true
                    text: qsTr("source_merge_commit")
                    palette.buttonText: AppTheme.destructive
                    onClicked: confirmDialog.open()
                }
            }
        }
    }

    SourceDialog {
        id: confirmDialog
        objectName: "mergeConfirm"
        title: qsTr("common_prompt")
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        contentItem: Label {
            text: qsTr("source_merge_confirmTips")
            wrapMode: Text.Wrap
            color: AppTheme.onSurface
        }
        footer: Item {
            implicitHeight: 52
            Row {
                anchors.right: parent.right
                anchors.rightMargin: AppTheme.spacing
                anchors.verticalCenter: parent.verticalCenter
                spacing: AppTheme.spacingSmall
                Button {
                    text: qsTr("common_cancel")
                    flat: true
                    onClicked: confirmDialog.reject()
                }
                Button {
                    text: qsTr("common_confirm")
                    flat: true
                    onClicked: confirmDialog.accept()
                }
            }
        }
        onAccepted: root.controller.onConfirm()
    }
}
