import QtQuick
import QtQuick.Controls.Material
import Reader.Shared

// A named icon of the bundled icon font ("arrow_back", "close", "more_vert", ...: the font's
// ligature names), drawn as text: sharp at every size and device pixel ratio. Its size is one of
// the theme's icon scale (`AppTheme.icon` unless set). It takes the foreground of the style
// around it, dimmed when disabled; a button that shows one keeps its accessible name.
Text {
    id: root

    property string name

    text: root.name
    font.family: "Material Icons"
    font.pixelSize: AppTheme.icon
    color: root.enabled ? root.Material.foreground : root.Material.hintTextColor
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
