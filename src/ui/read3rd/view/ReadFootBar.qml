pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Read3rdView

// The foot bar of the reader menu: the menu panel above four buttons (chapters, light, day or
// night, settings). The light and layout panels show above the buttons through the panel host.
Column {
    id: root
    objectName: "readFootBar"

    required property ReaderScreen screen
    readonly property real buttonsHeight: buttons.height
    // The panels' scheme follows the reading theme.
    readonly property var colors: root.screen ? root.screen.panelColors : ({})
    readonly property color ink: root.colors.primary ?? AppTheme.primary

    // The menu panel, while the panel is the menu.
    ReadFootPanel {
        screen: root.screen
        width: root.width
        visible: root.screen !== null && root.screen.panel === "menu"
        height: visible ? implicitHeight : 0
    }

    Rectangle {
        id: buttons
        objectName: "footButtons"
        width: root.width
        height: buttonRow.implicitHeight + 8
        color: root.colors.secondaryContainer ?? AppTheme.secondaryContainer
        Row {
            id: buttonRow
            anchors.centerIn: parent
            readonly property real cell: Math.min(160, root.width / 4)
            FootButton {
                objectName: "tocButton"
                iconName: "toc"
                label: qsTr("read_chapters")
                onClicked: root.screen.setPanel("toc", true)
            }
            FootButton {
                objectName: "lightButton"
                iconName: "brightness_medium"
                label: qsTr("pref_system_brightness")
                onClicked: root.screen.setPanel("light", true)
            }
            FootButton {
                objectName: "darkButton"
                iconName: AppTheme.dark ? "light_mode" : "dark_mode"
                label: AppTheme.dark ? qsTr("mine_setting_light") : qsTr("mine_setting_dark")
                onClicked: root.screen.action("toggleDarkMode")
            }
            FootButton {
                objectName: "layoutButton"
                iconName: "settings"
                label: qsTr("read_setting")
                onClicked: root.screen.setPanel("layout", true)
            }
        }
    }
    component FootButton: ReaderIcon {
        width: buttonRow.cell
        size: 18
        color: root.ink
    }
}
