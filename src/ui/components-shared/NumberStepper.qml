pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// A pill of minus, value and plus. A tap steps by one; holding a button repeats every 200 ms
// and reports once on release. The wheel and the arrow keys step too.
Rectangle {
    id: root

    property real value: 0
    property real from: 0
    property real to: 1000
    readonly property alias logic: logic

    signal reported(real value)

    implicitWidth: row.implicitWidth
    implicitHeight: 32
    radius: 16
    color: AppTheme.secondaryContainer
    activeFocusOnTab: true
    border.width: root.activeFocus ? 1 : 0
    border.color: AppTheme.primary

    StepperLogic {
        id: logic
        value: root.value
        minimum: root.from
        maximum: root.to
        repeatInterval: 200
        onReported: v => root.reported(v)
    }

    Keys.onUpPressed: logic.add()
    Keys.onRightPressed: logic.add()
    Keys.onDownPressed: logic.minus()
    Keys.onLeftPressed: logic.minus()
    WheelHandler {
        onWheel: event => event.angleDelta.y > 0 ? logic.add() : logic.minus()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 0
        StepButton {
            objectName: "minus"
            iconName: "remove"
            Accessible.name: qsTr("common_decrease")
            onClicked: logic.minus()
            onHeld: logic.startRepeat(-1)
            onLetGo: logic.stop()
        }
        Label {
            objectName: "valueText"
            text: String(logic.value)
            color: AppTheme.primary
            font.pixelSize: AppTheme.fontBodyLarge
            horizontalAlignment: Text.AlignHCenter
            Layout.minimumWidth: 32
        }
        StepButton {
            objectName: "plus"
            iconName: "add"
            Accessible.name: qsTr("common_increase")
            onClicked: logic.add()
            onHeld: logic.startRepeat(1)
            onLetGo: logic.stop()
        }
    }

    component StepButton: ToolButton {
        id: button
        signal held
        signal letGo
        property bool repeating: false
        property string iconName
        focusPolicy: Qt.NoFocus
        implicitWidth: 28
        implicitHeight: 32
        padding: 0
        contentItem: Icon {
            name: button.iconName
            font.pixelSize: AppTheme.iconMedium
        }
        ToolTip.visible: button.hovered
        ToolTip.text: button.Accessible.name
        onPressAndHold: {
            button.repeating = true;
            button.held();
        }
        onReleased: {
            if (button.repeating) {
                button.repeating = false;
                button.letGo();
            }
        }
        onCanceled: {
            if (button.repeating) {
                button.repeating = false;
                button.letGo();
            }
        }
    }
}
