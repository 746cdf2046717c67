import QtQuick
import Reader.Shared

// Darkens the window when the app sets its own brightness below full; lets input through.
Rectangle {
    anchors.fill: parent
    color: "black"
    opacity: AppTheme.dimOpacity
    visible: opacity > 0
    z: 1000000
}
