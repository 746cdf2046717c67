pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Read3rdPanels

// The auto-reading pill: the speed, and a click opens the full panel.
Item {
    id: root
    Material.theme: root.colors.dark ? Material.Dark : Material.Light
    Material.accent: root.colors.primary

    property QtObject logic: null
    // The colour roles by name; a `var`, so roles are looked up at run time.
    readonly property var colors: ctl.colors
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
        color: root.colors.surface
        border.color: root.colors.outlineVariant
        Label {
            id: label
            objectName: "pillText"
            anchors.centerIn: parent
            text: qsTr("read_scrollSpeed") + ": " + ctl.autoSpeedText + "  \u25B4"
            color: root.colors.onSurface
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: ctl.openPanel("auto")
        }
    }
}
