import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Shared

// A button's contents: a named icon of the icon font before its text (after it with
// iconAfter), both in the button's font colour, centred (or at the left with leftAligned). Set as a button's contentItem; it
// shows that button's text in its font, so the button keeps its text as its accessible name.
Item {
    id: root

    property string iconName
    property bool iconAfter: false
    property bool leftAligned: false
    readonly property AbstractButton control: root.parent as AbstractButton
    // A checked tab or toggle shows the accent, as the style's own text does.
    readonly property color color: !root.enabled ? root.Material.hintTextColor
        : root.control && root.control.checkable && root.control.checked ? root.Material.accentColor
        : root.Material.foreground

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        x: root.leftAligned ? 0 : Math.round((root.width - row.width) / 2)
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        layoutDirection: root.iconAfter ? Qt.RightToLeft : Qt.LeftToRight
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.iconName.length > 0
            name: root.iconName
            color: root.color
            font.pixelSize: 18
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.control ? root.control.text : ""
            font: root.control ? root.control.font : Qt.application.font
            color: root.color
        }
    }
}
