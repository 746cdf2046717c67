import QtQuick
import QtQuick.Controls
import Reader.Shared

// The ring around the item that has the keys while a keyboard user moves the focus (see
// FocusFrame), over everything of the window but the dimming.
FocusFrame {
    id: root
    objectName: "focusRing"
    parent: Overlay.overlay
    anchors.fill: parent
    z: 999999

    Rectangle {
        visible: root.shown
        x: root.frame.x - 3
        y: root.frame.y - 3
        width: root.frame.width + 6
        height: root.frame.height + 6
        radius: 6
        color: "transparent"
        border.width: 2
        border.color: AppTheme.primary
    }
}
