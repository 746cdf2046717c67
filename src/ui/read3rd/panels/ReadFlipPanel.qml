pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Read3rdPanels
import Reader.Shared

// The page-turn mode and its two options; it only writes the preferences.
Item {
    id: root

    required property ReaderPanelsLogic panels
    // The colour roles by name; a `var`, so roles are looked up at run time.
    readonly property var colors: root.panels.colors
    signal closed

    implicitWidth: 760
    implicitHeight: 300

    PanelCard {
        colors: root.panels.colors
        anchors.fill: parent
        title: qsTr("pref_read_flip_label")
        showClose: true
        contentHeight: root.height - 72
        onBackClicked: root.panels.back()
        onCloseClicked: {
            root.panels.home();
            root.closed();
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: AppTheme.spacing
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: AppTheme.spacing
                Layout.rightMargin: AppTheme.spacing
                Label {
                    text: qsTr("pref_read_flip_vertical")
                    color: root.colors.onSurface
                }
                Switch {
                    objectName: "flipVertical"
                    scale: 0.7
                    checked: root.panels.layoutPrefs["flipVertical"]
                    onToggled: root.panels.layoutPrefs["flipVertical"] = checked
                }
                Item {
                    Layout.fillWidth: true
                }
                Label {
                    text: qsTr("pref_read_flip_reverse")
                    color: root.colors.onSurface
                }
                Switch {
                    objectName: "flipReverse"
                    scale: 0.7
                    checked: root.panels.layoutPrefs["flipReverse"]
                    onToggled: root.panels.layoutPrefs["flipReverse"] = checked
                }
            }
            GridLayout {
                id: flipGrid
                objectName: "flipGrid"
                Layout.fillWidth: true
                Layout.leftMargin: AppTheme.spacing
                Layout.rightMargin: AppTheme.spacing
                columns: Math.max(2, Math.floor(width / 200))
                columnSpacing: AppTheme.spacingMedium
                rowSpacing: 0
                Repeater {
                    model: ["simulation", "erase", "cover", "pan", "scroll", "fade", "direct"]
                    delegate: ItemDelegate {
                        id: mode
                        required property string modelData
                        objectName: "flip_" + mode.modelData
                        Layout.fillWidth: true
                        Layout.preferredWidth: (flipGrid.width - (flipGrid.columns - 1) * flipGrid.columnSpacing) / flipGrid.columns
                        implicitHeight: 36
                        text: qsTr("pref_read_flip_" + mode.modelData)
                        onClicked: root.panels.setFlip(mode.modelData)
                        Icon {
                            anchors.right: parent.right
                            anchors.rightMargin: AppTheme.spacingMedium
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.panels.flipName === mode.modelData
                            name: "check"
                            font.pixelSize: AppTheme.fontSmall
                            color: root.colors.primary
                        }
                    }
                }
            }
            Item {
                Layout.fillHeight: true
            }
        }
    }
}
