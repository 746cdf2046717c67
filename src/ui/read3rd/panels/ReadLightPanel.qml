pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Read3rdPanels

// Brightness, the system-brightness switch and eye protection.
Item {
    id: root

    property QtObject logic: null
    // The colour roles by name; a `var`, so roles are looked up at run time.
    readonly property var colors: ctl.colors
    signal closed()

    implicitWidth: 760
    implicitHeight: card.implicitHeight

    ReaderPanelsLogic {
        id: ctl
        reader: root.logic
    }

    PanelCard {
        colors: ctl.colors
        id: card
        anchors.fill: parent
        showBack: false
        title: ""
        contentHeight: rows.implicitHeight

        ColumnLayout {
            id: rows
            width: parent.width
            spacing: 8
            Slider {
                id: brightness
                objectName: "brightness"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                from: 0.1
                to: 1.0
                value: ctl.systemPrefs["brightness"]
                enabled: !ctl.systemPrefs["useSystemBrightness"]
                onMoved: ctl.systemPrefs["brightness"] = brightness.value
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 4
                Label { text: qsTr("pref_system_systemBrightness"); color: root.colors.onSurface }
                Switch {
                    objectName: "systemBrightness"
                    scale: 0.7
                    checked: ctl.systemPrefs["useSystemBrightness"]
                    onToggled: ctl.systemPrefs["useSystemBrightness"] = checked
                }
                Item { Layout.fillWidth: true }
                Label { text: qsTr("pref_system_eyeProtection"); color: root.colors.onSurface }
                Switch {
                    objectName: "eyeProtection"
                    scale: 0.7
                    checked: ctl.systemPrefs["eyeProtectionMode"]
                    onToggled: ctl.systemPrefs["eyeProtectionMode"] = checked
                }
            }
        }
    }
}
