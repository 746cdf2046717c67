pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Read3rdPanels

// Brightness, the system-brightness switch and eye protection.
Item {
    id: root

    required property ReaderPanelsLogic panels
    // The colour roles by name; a `var`, so roles are looked up at run time.
    readonly property var colors: root.panels.colors
    signal closed

    implicitWidth: 760
    implicitHeight: card.implicitHeight

    PanelCard {
        id: card
        colors: root.panels.colors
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
                value: root.panels.systemPrefs["brightness"]
                enabled: !root.panels.systemPrefs["useSystemBrightness"]
                onMoved: root.panels.systemPrefs["brightness"] = brightness.value
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 4
                Label {
                    text: qsTr("pref_system_systemBrightness")
                    color: root.colors.onSurface
                }
                Switch {
                    objectName: "systemBrightness"
                    scale: 0.7
                    checked: root.panels.systemPrefs["useSystemBrightness"]
                    onToggled: root.panels.systemPrefs["useSystemBrightness"] = checked
                }
                Item {
                    Layout.fillWidth: true
                }
                Label {
                    text: qsTr("pref_system_eyeProtection")
                    color: root.colors.onSurface
                }
                Switch {
                    objectName: "eyeProtection"
                    scale: 0.7
                    checked: root.panels.systemPrefs["eyeProtectionMode"]
                    onToggled: root.panels.systemPrefs["eyeProtectionMode"] = checked
                }
            }
        }
    }
}
