import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Router

// The app bar of a personal page: back, the title (with a small line under it) and actions.
ToolBar {
    id: root

    property string title: ""
    property string subtitle: ""
    property color subtitleColor: AppTheme.onSurfaceVariant
    property bool backButton: true
    // Views shown at the end of the bar.
    default property alias actions: actionRow.data

    Material.background: AppTheme.appBarColor
    Material.foreground: AppTheme.onSurface

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: root.backButton ? 0 : 16
        anchors.rightMargin: AppTheme.spacingSmall
        spacing: AppTheme.spacingSmall
        ToolButton {
            objectName: "backButton"
            visible: root.backButton
            contentItem: Icon {
                name: "arrow_back"
                font.pixelSize: AppTheme.icon
            }
            font.pixelSize: AppTheme.fontTitle
            Accessible.name: qsTr("semantic_back")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: Router.pop(undefined)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: root.title
                font.pixelSize: AppTheme.fontSubtitle
                elide: Text.ElideRight
            }
            Label {
                visible: root.subtitle.length > 0
                Layout.fillWidth: true
                text: root.subtitle
                font.pixelSize: AppTheme.fontLabelSmall
                color: root.subtitleColor
                elide: Text.ElideRight
            }
        }
        Row {
            id: actionRow
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
