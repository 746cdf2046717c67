pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Read3rdPanels
import Reader.Shared

// The page-turn mode and its two options; it only writes the preferences.
Item {
    id: root

    property QtObject logic: null
    // The colour roles by name; a `var`, so roles are looked up at run time.
    readonly property var colors: ctl.colors
    signal closed()

    implicitWidth: 760
    implicitHeight: 300

    ReaderPanelsLogic {
        id: ctl
        reader: root.logic
    }

    PanelCard {
        colors: ctl.colors
        anchors.fill: parent
        title: qsTr("pref_read_flip_label")
        showClose: true
        contentHeight: root.height - 72
        onBackClicked: ctl.back()
        onCloseClicked: {
            ctl.home();
            root.closed();
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: AppTheme.spacing
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: AppTheme.spacing
                Layout.rightMargin: AppTheme.spacing
                Label { text: qsTr("pref_read_flip_vertical"); color: root.colors.onSurface }
                Switch {
                    objectName: "flipVertical"
                    scale: 0.7
                    checked: ctl.layoutPrefs["flipVertical"]
                    onToggled: ctl.layoutPrefs["flipVertical"] = checked
                }
                Item { Layout.fillWidth: true }
                Label { text: qsTr("pref_read_flip_reverse"); color: root.colors.onSurface }
                Switch {
                    objectName: "flipReverse"
                    scale: 0.7
                    checked: ctl.layoutPrefs["flipReverse"]
                    onToggled: ctl.layoutPrefs["flipReverse"] = checked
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
                        onClicked: ctl.setFlip(mode.modelData)
                        Icon {
                            anchors.right: parent.right
                            anchors.rightMargin: AppTheme.spacingMedium
                            anchors.verticalCenter: parent.verticalCenter
                            visible: ctl.flipName === mode.modelData
                            name: "check"
                            font.pixelSize: 12
                            color: root.colors.primary
                        }
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
}
