pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// Three ways to pick a colour: presets, the material palette and a free HSV picker. Every
// pick is reported at once; the picker keeps no colour beyond the one it shows.
Item {
    id: root

    // Data, not a theme role: the colour picked until the caller gives one (the palette's blue).
    property color color: "#2196F3"
    property int initialIndex: 0
    readonly property alias currentIndex: tabs.currentIndex
    // The hue the HSV picker keeps while the colour has none (greys).
    property real hue: root.color.hsvHue >= 0 ? root.color.hsvHue * 360 : 0

    signal picked(color color)
    signal tabTapped(int index)

    function pick(value: color) {
        root.color = value;
        root.picked(value);
    }

    implicitWidth: 320
    implicitHeight: 420

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "colorTabs"
            Layout.fillWidth: true
            Layout.preferredHeight: 24
            currentIndex: root.initialIndex
            background: null
            Repeater {
                model: ["color_preset", "color_system", "color_custom"]
                delegate: TabButton {
                    id: tab
                    required property int index
                    required property string modelData
                    objectName: "colorTab" + tab.index
                    text: qsTr(tab.modelData)
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.bold: tabs.currentIndex === tab.index
                    implicitHeight: 24
                    padding: 0
                    onClicked: root.tabTapped(tab.index)
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            GridView {
                id: presets
                objectName: "presetGrid"
                clip: true
                leftMargin: 8
                rightMargin: 8
                topMargin: 8
                readonly property int columns: ColorTools.presetColumns(presets.width)
                cellWidth: (presets.width - 16) / presets.columns
                cellHeight: 64
                model: ColorTools.presets
                delegate: Item {
                    id: swatch
                    required property int index
                    required property color modelData
                    readonly property bool current: ColorTools.sameColor(swatch.modelData, root.color)
                    width: presets.cellWidth
                    height: presets.cellHeight
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: AppTheme.spacingSmall
                        radius: width / 2
                        color: AppTheme.withAlpha(swatch.modelData, 0.25)
                    }
                    Rectangle {
                        objectName: "swatch" + swatch.index
                        anchors.fill: parent
                        anchors.margins: AppTheme.spacing
                        radius: width / 2
                        color: swatch.modelData
                        border.width: mouse.containsMouse ? 2 : 0
                        border.color: AppTheme.outline
                        Icon {
                            objectName: "check"
                            anchors.centerIn: parent
                            name: "check"
                            font.pixelSize: AppTheme.iconSmall
                            color: ColorTools.checkColor(swatch.modelData)
                            opacity: swatch.current ? 1 : 0
                            Behavior on opacity  {
                                NumberAnimation {
                                    duration: 250
                                }
                            }
                        }
                    }
                    MouseArea {
                        id: mouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.pick(swatch.modelData)
                    }
                }
            }

            ScrollView {
                objectName: "paletteTab"
                clip: true
                contentWidth: availableWidth
                Column {
                    width: parent.width
                    spacing: 2
                    Repeater {
                        model: ColorTools.palette
                        delegate: Row {
                            id: shadeRow
                            required property var modelData
                            spacing: 2
                            Repeater {
                                model: shadeRow.modelData
                                delegate: Rectangle {
                                    id: shade
                                    required property color modelData
                                    width: 26
                                    height: 20
                                    color: shade.modelData
                                    border.width: ColorTools.sameColor(shade.modelData, root.color) ? 2 : 0
                                    border.color: AppTheme.onSurface
                                    TapHandler {
                                        onTapped: root.pick(shade.modelData)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            ScrollView {
                objectName: "customTab"
                contentWidth: availableWidth
                ScrollBar.vertical.width: 20
                ColumnLayout {
                    width: parent.width
                    spacing: AppTheme.spacing
                    Rectangle {
                        id: area
                        objectName: "svArea"
                        Layout.preferredWidth: Math.min(300, parent.width)
                        Layout.preferredHeight: 120
                        color: ColorTools.fromHsv(root.hue, 1, 1)
                        Rectangle {
                            anchors.fill: parent
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop {
                                    position: 0
                                    color: "white"
                                }
                                GradientStop {
                                    position: 1
                                    color: "transparent"
                                }
                            }
                        }
                        Rectangle {
                            anchors.fill: parent
                            gradient: Gradient {
                                GradientStop {
                                    position: 0
                                    color: "transparent"
                                }
                                GradientStop {
                                    position: 1
                                    color: "black"
                                }
                            }
                        }
                        Rectangle {
                            x: root.color.hsvSaturation * area.width - 6
                            y: (1 - root.color.hsvValue) * area.height - 6
                            width: 12
                            height: 12
                            radius: 6
                            color: "transparent"
                            border.color: ColorTools.checkColor(root.color)
                            border.width: 2
                        }
                        MouseArea {
                            anchors.fill: parent
                            function pickAt(x: real, y: real) {
                                root.pick(ColorTools.fromHsv(root.hue, Math.max(0, Math.min(1, x / area.width)), 1 - Math.max(0, Math.min(1, y / area.height)), root.color.a));
                            }
                            onPressed: mouse => pickAt(mouse.x, mouse.y)
                            onPositionChanged: mouse => pickAt(mouse.x, mouse.y)
                        }
                    }
                    RowLayout {
                        Rectangle {
                            objectName: "currentSwatch"
                            Layout.preferredWidth: 50
                            Layout.preferredHeight: 50
                            radius: 25
                            color: root.color
                            border.color: AppTheme.outlineVariant
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Slider {
                                objectName: "hueSlider"
                                Layout.fillWidth: true
                                from: 0
                                to: 359
                                value: root.hue
                                wheelEnabled: true
                                onMoved: {
                                    root.hue = value;
                                    root.pick(ColorTools.fromHsv(value, root.color.hsvSaturation, root.color.hsvValue, root.color.a));
                                }
                            }
                            Slider {
                                objectName: "alphaSlider"
                                Layout.fillWidth: true
                                from: 0
                                to: 1
                                value: root.color.a
                                wheelEnabled: true
                                onMoved: root.pick(AppTheme.withAlpha(root.color, value))
                            }
                        }
                    }
                    Repeater {
                        model: ColorTools.describe(root.color)
                        delegate: Label {
                            required property string modelData
                            text: modelData
                            font.family: "monospace"
                        }
                    }
                    TextField {
                        id: hex
                        objectName: "hexField"
                        Layout.preferredWidth: 160
                        text: ColorTools.hexOf(root.color)
                        onAccepted: {
                            const parsed = ColorTools.parseHex(hex.text);
                            if (parsed.valid)
                                root.pick(parsed);
                            else
                                hex.text = ColorTools.hexOf(root.color);
                        }
                    }
                }
            }
        }
    }
}
