import QtQuick
import QtQuick.Controls.Material

// A named icon of the bundled icon font ("arrow_back", "close", "more_vert", ...: the font's
// ligature names), drawn as text: sharp at every size and device pixel ratio. It takes the
// foreground of the style around it, dimmed when disabled; a button that shows one keeps its
// accessible name.
Text {
    id: root

    property string name

    text: root.name
    font.family: "Material Icons"
    // A glyph size, not a type size: an icon's size is its geometry, set on each Icon.
    font.pixelSize: 24
    color: root.enabled ? root.Material.foreground : root.Material.hintTextColor
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
