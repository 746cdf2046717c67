import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Reader.Shared

// A button's contents: a named icon of the icon font before its text (after it with iconAfter),
// both in the button's font colour, centred (at the left with leftAligned). Set as a button's
// contentItem, it shows that button's text in its font, so the button keeps its accessible name.
Item {
    id: root

    property string iconName
    property bool iconAfter: false
    property bool leftAligned: false
    // The style's controls are types of their own: only the template's type casts all of them.
    readonly property T.AbstractButton control: root.parent as T.AbstractButton
    // A checked tab or toggle shows the accent, as the style's own text does.
    readonly property color color: !root.enabled ? root.Material.hintTextColor : root.control && root.control.checkable && root.control.checked ? root.Material.accentColor : root.Material.foreground

    implicitWidth: (icon.visible ? icon.implicitWidth + row.spacing : 0) + label.implicitWidth
    implicitHeight: Math.max(icon.implicitHeight, label.implicitHeight)

    Row {
        id: row
        x: root.leftAligned ? 0 : Math.round((root.width - row.width) / 2)
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        layoutDirection: root.iconAfter ? Qt.RightToLeft : Qt.LeftToRight
        Icon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            visible: root.iconName.length > 0
            name: root.iconName
            color: root.color
            font.pixelSize: AppTheme.iconMedium
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            // Elided where the button is narrower than its contents.
            width: Math.min(label.implicitWidth, Math.max(0, root.width - (icon.visible ? icon.width + row.spacing : 0)))
            elide: Text.ElideRight
            text: root.control ? root.control.text : ""
            font: root.control ? root.control.font : Qt.font({})
            color: root.color
        }
    }
}
