pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared

// A white row of title, minus, slider, plus and value for the dark layout overlay. It takes
// `value` once; afterwards only the user and the followed preference key change it.
RowLayout {
    id: root

    property int value: 0
    property string title: ""
    property int from: 0
    property int to: 100
    // A preference key the stepper follows.
    property string listenKey: ""
    readonly property alias logic: logic

    signal reported(int value)

    implicitHeight: 32
    spacing: 0

    StepperLogic {
        id: logic
        minimum: root.from
        maximum: root.to
        repeatInterval: 150
        listenKey: root.listenKey
        onReported: v => root.reported(Math.trunc(v))
    }
    Component.onCompleted: logic.value = root.value

    Label {
        objectName: "title"
        text: root.title
        color: "white"
        font.pixelSize: AppTheme.fontSubtitle
        elide: Text.ElideRight
        Layout.preferredWidth: 64
    }
    ToolButton {
        objectName: "minus"
        contentItem: Icon {
            name: "remove"
            font.pixelSize: AppTheme.iconMedium
        }
        Accessible.name: qsTr("common_decrease")
        Material.foreground: "white"
        property bool repeating: false
        onClicked: logic.minus()
        onPressAndHold: {
            repeating = true;
            logic.startRepeat(-1);
        }
        onReleased: {
            if (repeating) {
                repeating = false;
                logic.stop();
            }
        }
    }
    Slider {
        id: slider
        objectName: "slider"
        Layout.fillWidth: true
        from: root.from
        to: root.to
        value: logic.value
        live: true
        wheelEnabled: true
        Material.accent: "white"
        // Keys and the wheel move it without a press: each such move is a finished choice.
        onMoved: slider.pressed ? logic.slide(slider.value) : logic.slideEnd(slider.value)
        onPressedChanged: {
            if (!slider.pressed)
                logic.slideEnd(slider.value);
        }
        ToolTip.visible: slider.pressed
        ToolTip.text: String(logic.value)
    }
    ToolButton {
        objectName: "plus"
        contentItem: Icon {
            name: "add"
            font.pixelSize: AppTheme.iconMedium
        }
        Accessible.name: qsTr("common_increase")
        Material.foreground: "white"
        property bool repeating: false
        onClicked: logic.add()
        onPressAndHold: {
            repeating = true;
            logic.startRepeat(1);
        }
        onReleased: {
            if (repeating) {
                repeating = false;
                logic.stop();
            }
        }
    }
    Label {
        objectName: "valueText"
        text: String(logic.value)
        color: "white"
        font.pixelSize: AppTheme.fontSubtitle
        horizontalAlignment: Text.AlignHCenter
        Layout.minimumWidth: 32
    }
}
