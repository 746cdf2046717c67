pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared

// A square letter avatar for a name without an icon.
Rectangle {
    id: root

    required property string text
    property real size: 32

    width: root.size
    height: root.size
    radius: 5
    color: ImageExt.textIconColor(root.text)
    Accessible.ignored: true

    Label {
        objectName: "letter"
        anchors.centerIn: parent
        text: ImageExt.textIconLetter(root.text)
        color: AppTheme.textOn(root.color)
        font.pixelSize: root.size * 0.5
    }
}
