pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Read3rdPanels
import Reader.Shared

// Auto-reading: its speed, its mode (scroll or erase) and the way out.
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
        id: card
        colors: ctl.colors
        anchors.fill: parent
        title: qsTr("read_autoRead")
        contentHeight: rows.implicitHeight
        onBackClicked: ctl.back()

        ColumnLayout {
            id: rows
            width: parent.width
            spacing: AppTheme.spacing

            RowLayout {
                Layout.fillWidth: true
                Slider {
                    id: speed
                    objectName: "speedSlider"
                    Layout.fillWidth: true
                    from: 0
                    to: 9
                    stepSize: 1
                    snapMode: Slider.SnapAlways
                    value: ctl.autoSpeed
                    onMoved: ctl.setAutoSpeed(Math.round(speed.value))
                }
                Label {
                    objectName: "speedText"
                    text: ctl.autoSpeedText
                    color: root.colors.onSurface
                    Layout.preferredWidth: 120
                }
            }
            RowLayout {
                objectName: "modeRow"
                Layout.fillWidth: true
                spacing: AppTheme.spacingLarge
                Repeater {
                    model: ["scroll", "erase"]
                    delegate: Button {
                        id: mode
                        required property string modelData
                        objectName: "mode_" + mode.modelData
                        Layout.fillWidth: true
                        flat: true
                        text: qsTr("typing_flip_" + mode.modelData)
                        background: Rectangle {
                            radius: 6
                            color: "transparent"
                            border.width: ctl.autoMode === mode.modelData ? 2 : 1
                            border.color: ctl.autoMode === mode.modelData ? root.colors.secondary : "grey"
                        }
                        onClicked: ctl.setAutoMode(mode.modelData)
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 2; color: root.colors.outline }
            Button {
                objectName: "exitAuto"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: qsTr("read_exitAutoRead")
                contentItem: IconText { iconName: "stop" }
                font.pixelSize: AppTheme.fontBody
                onClicked: {
                    ctl.openPanel("none");
                    root.closed();
                }
            }
        }
    }
}
