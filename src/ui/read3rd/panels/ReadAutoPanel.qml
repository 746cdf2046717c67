pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Read3rdPanels
import Reader.Shared

// Auto-reading: its speed, its mode (scroll or erase) and the way out.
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
        title: qsTr("read_autoRead")
        contentHeight: rows.implicitHeight
        onBackClicked: root.panels.back()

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
                    value: root.panels.autoSpeed
                    onMoved: root.panels.setAutoSpeed(Math.round(speed.value))
                }
                Label {
                    objectName: "speedText"
                    text: root.panels.autoSpeedText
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
                            border.width: root.panels.autoMode === mode.modelData ? 2 : 1
                            border.color: root.panels.autoMode === mode.modelData ? root.colors.secondary : "grey"
                        }
                        onClicked: root.panels.setAutoMode(mode.modelData)
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 2
                color: root.colors.outline
            }
            Button {
                objectName: "exitAuto"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: qsTr("read_exitAutoRead")
                contentItem: IconText {
                    iconName: "stop"
                }
                font.pixelSize: AppTheme.fontBody
                onClicked: {
                    root.panels.openPanel("none");
                    root.closed();
                }
            }
        }
    }
}
