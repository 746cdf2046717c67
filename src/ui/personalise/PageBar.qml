import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Router

// The app bar of a settings page: back, the title and the page's actions at the right.
ToolBar {
    id: root

    property string title: ""
    default property alias actions: actionRow.data

    Material.background: AppTheme.appBarColor
    Material.foreground: AppTheme.onSurface
    RowLayout {
        anchors.fill: parent
        anchors.rightMargin: AppTheme.spacingSmall
        ToolButton {
            objectName: "backButton"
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
        Label {
            objectName: "pageTitle"
            Layout.fillWidth: true
            text: root.title
            font.pixelSize: AppTheme.fontSubtitle
            elide: Text.ElideRight
        }
        Row {
            id: actionRow
        }
    }
}
