pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Personalise

// A markdown text fetched from the route's address, rendered as rich text; pulling the text
// down past its top or F5 fetches it again.
Page {
    id: root
    objectName: "markdownPage"

    required property MarkdownLogic controller
    property string routeName: ""
    property int routeId: 0

    background: Rectangle {
        color: AppTheme.background
    }
    header: ColumnLayout {
        spacing: 0
        PageBar {
            Layout.fillWidth: true
            title: root.controller.title
            ToolButton {
                objectName: "markdownReload"
                contentItem: Icon {
                    name: "refresh"
                    font.pixelSize: AppTheme.icon
                }
                font.pixelSize: AppTheme.fontSubtitle
                enabled: !root.controller.loading
                Accessible.name: qsTr("semantic_reload")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: root.controller.reload()
            }
        }
        ProgressBar {
            objectName: "markdownProgress"
            Layout.fillWidth: true
            implicitHeight: 1
            visible: root.controller.progress > 0 && root.controller.progress < 1
            value: root.controller.progress
        }
    }

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        onActivated: root.controller.reload()
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: text.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {
        }
        onDragEnded: {
            if (flick.contentY < -80)
                root.controller.reload();
        }

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            running: root.controller.loading
            visible: running
        }
        TextEdit {
            id: text
            objectName: "markdownText"
            x: Math.max(16, (flick.width - 860) / 2)
            y: 16
            width: Math.min(flick.width - 32, 860)
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.RichText
            color: AppTheme.onBackground
            selectionColor: AppTheme.primaryContainer
            selectedTextColor: AppTheme.onPrimaryContainer
            text: root.controller.html
            onLinkActivated: link => root.controller.openLink(link)
            HoverHandler {
                cursorShape: text.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
            }
        }
    }
}
