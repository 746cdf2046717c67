pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Shared
import Reader.Read3rdPanels

// The auto-reading pill: the speed, and a click opens the full panel.
Item {
    id: root
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light

    property QtObject logic: null
    signal closed()

    implicitWidth: pill.width
    implicitHeight: 48

    ReaderPanelsLogic {
        id: ctl
        reader: root.logic
    }

    Rectangle {
        id: pill
        objectName: "autoPill"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: label.implicitWidth + 40
        height: 32
        radius: 16
        color: AppTheme.surface
        border.color: AppTheme.outlineVariant
        Label {
            id: label
            objectName: "pillText"
            anchors.centerIn: parent
            text: qsTr("read_scrollSpeed") + ": " + ctl.autoSpeedText + "  \u25B4"
            color: AppTheme.onSurface
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: ctl.openPanel("auto")
        }
    }
}
