pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared

// The frame of a bottom panel: a card no wider than a comfortable reading column, centred in
// the window, with a title row (back, title, an optional trailing control) above the content.
Item {
    id: root
    Material.theme: root.colors.dark ? Material.Dark : Material.Light
    Material.accent: root.colors.primary

    property string title: ""
    // The colour roles by name (the panels' logic's `colors`).
    property var colors: ({})
    property bool showBack: true
    property bool showClose: false
    property real maxWidth: 760
    property real contentHeight: 300
    // Controls at the end of the title row.
    property alias actions: actionsRow.data
    default property alias content: body.data

    signal backClicked
    signal closeClicked

    implicitWidth: root.maxWidth
    implicitHeight: card.implicitHeight

    Rectangle {
        id: card
        objectName: "panelCard"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: Math.min(root.width > 0 ? root.width : root.maxWidth, root.maxWidth)
        implicitHeight: column.implicitHeight + 16
        height: implicitHeight
        radius: 12
        color: root.colors.surface
        border.color: root.colors.outlineVariant

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: AppTheme.spacing
            spacing: AppTheme.spacing

            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSmall
                ToolButton {
                    objectName: "panelBack"
                    visible: root.showBack
                    contentItem: Icon {
                        name: "expand_more"
                        font.pixelSize: AppTheme.icon
                    }
                    Accessible.name: ToolTip.text
                    font.pixelSize: AppTheme.fontTitle
                    onClicked: root.backClicked()
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("common_back")
                }
                Item {
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "panelTitle"
                    text: root.title
                    color: root.colors.onSurface
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.bold: true
                    elide: Text.ElideRight
                    Layout.maximumWidth: card.width - 220
                }
                Item {
                    Layout.fillWidth: true
                }
                Row {
                    id: actionsRow
                    spacing: AppTheme.spacingSmall
                }
                ToolButton {
                    objectName: "panelClose"
                    visible: root.showClose
                    contentItem: Icon {
                        name: "close"
                    }
                    Accessible.name: qsTr("common_close")
                    onClicked: root.closeClicked()
                }
            }

            Item {
                id: body
                Layout.fillWidth: true
                Layout.preferredHeight: root.contentHeight
            }
        }
    }
}
