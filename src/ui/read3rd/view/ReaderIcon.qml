import QtQuick
import QtQuick.Controls
import Reader.Shared

// A button of the reader's bars: its icon, an optional label below, a tooltip.
AbstractButton {
    id: root

    property string iconName: ""
    property string label: ""
    property real size: 20
    property color color: palette.buttonText

    padding: AppTheme.spacingSmall
    leftPadding: 6
    rightPadding: 6
    implicitWidth: Math.max(root.implicitContentWidth, root.size) + root.leftPadding + root.rightPadding
    implicitHeight: root.implicitContentHeight + root.topPadding + root.bottomPadding
    hoverEnabled: true
    Accessible.name: root.label.length > 0 ? root.label : root.text
    ToolTip.visible: root.hovered && root.text.length > 0 && root.label.length === 0
    ToolTip.text: root.text
    ToolTip.delay: 600

    background: Rectangle {
        radius: 6
        color: root.color
        opacity: root.pressed ? 0.18 : root.hovered ? 0.09 : 0
    }
    contentItem: Column {
        spacing: AppTheme.spacingSmall
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.iconName
            color: root.color
            font.pixelSize: root.size + 4
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.label.length > 0
            text: root.label
            color: root.color
            font.pixelSize: AppTheme.fontSmall
        }
    }
}
