pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Read3rdPanels
import Reader.Shared

// The auto-reading pill: the speed, and a click opens the full panel.
Item {
    id: root
    Material.theme: root.colors.dark ? Material.Dark : Material.Light
    Material.accent: root.colors.primary

    required property ReaderPanelsLogic panels
    // The colour roles by name; a `var`, so roles are looked up at run time.
    readonly property var colors: root.panels.colors
    signal closed

    implicitWidth: pill.width
    implicitHeight: 48

    Rectangle {
        id: pill
        objectName: "autoPill"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: pillRow.implicitWidth + 40
        height: 32
        radius: 16
        color: root.colors.surface
        border.color: root.colors.outlineVariant
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: AppTheme.spacingSmall
            Label {
                objectName: "pillText"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("read_scrollSpeed") + ": " + root.panels.autoSpeedText
                color: root.colors.onSurface
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "expand_less"
                font.pixelSize: AppTheme.iconMedium
                color: root.colors.onSurface
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.panels.openPanel("auto")
        }
    }
}
