import QtQuick
import QtQuick.Controls
import Reader.Shared

// Darkens the window, popups included, when the app sets its own brightness below full; lets
// input through.
Rectangle {
    objectName: "dimLayer"
    parent: Overlay.overlay
    anchors.fill: parent
    color: "black"
    opacity: AppTheme.dimOpacity
    visible: opacity > 0
    z: 1000000
}
