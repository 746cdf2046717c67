pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Router
import Reader.SourceEdit

// Runs a book source against its site and shows the run's log as it grows.
Page {
    id: root
    objectName: "sourceDebugPage"

    required property SourceDebugLogic controller

    background: Rectangle {
        color: AppTheme.background
    }

    Shortcut {
        sequence: "Esc"
        onActivated: Router.pop(undefined)
    }

    header: ToolBar {
        Material.background: AppTheme.appBarColor
        Material.foreground: AppTheme.onSurface
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: AppTheme.spacingSmall
            ToolButton {
                contentItem: Icon {
                    name: "arrow_back"
                    font.pixelSize: AppTheme.icon
                }
                font.pixelSize: AppTheme.fontTitle
                Accessible.name: qsTr("semantic_back")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: Router.pop(undefined)
            }
            RTextField {
                id: keyword
                objectName: "keywordField"
                Layout.fillWidth: true
                hint: qsTr("search_hint")
                autofocus: true
                onSubmitted: text => root.controller.debugSource(text)
            }
            ToolButton {
                objectName: "runButton"
                contentItem: Icon {
                    name: "play_arrow"
                }
                Accessible.name: qsTr("common_search")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: root.controller.debugSource(keyword.text)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingMedium
        spacing: AppTheme.spacingSmall

        RowLayout {
            spacing: AppTheme.spacingMedium
            TextIcon {
                text: root.controller.name
                size: 40
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    objectName: "sourceName"
                    text: root.controller.name
                    font.pixelSize: AppTheme.fontBodyLarge
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    text: root.controller.url
                    color: AppTheme.onSurfaceVariant
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
            }
            BusyIndicator {
                objectName: "busy"
                running: root.controller.busy
                visible: root.controller.busy
                implicitWidth: 20
                implicitHeight: 20
            }
        }
        RowLayout {
            Label {
                text: qsTr("source_debugging_source") + ": "
            }
            Repeater {
                model: root.controller.quickKeywords
                Button {
                    required property string modelData
                    objectName: "quick:" + modelData
                    flat: true
                    text: modelData
                    onClicked: root.controller.debugSource(modelData)
                }
            }
        }
        RowLayout {
            visible: root.controller.hasDiscovery
            Label {
                text: qsTr("source_debugging_discovery") + ": "
            }
            Button {
                objectName: "discoveryButton"
                flat: true
                text: qsTr("source_debugging_discovery")
                onClicked: root.controller.debugDiscovery()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: AppTheme.spacing
            Layout.minimumHeight: root.height * 0.4
            color: "transparent"
            border.color: "grey"
            border.width: 1
            radius: 5
            ScrollView {
                id: logScroll
                anchors.fill: parent
                anchors.margins: AppTheme.spacing
                clip: true
                TextArea {
                    id: logArea
                    objectName: "logText"
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.family: "monospace"
                    font.pixelSize: AppTheme.fontSmall
                    background: null
                    text: root.controller.logText
                    // Follows the end of the log as lines come.
                    onTextChanged: logArea.cursorPosition = logArea.length
                }
            }
        }
    }
}
