pragma ComponentBehavior: Bound
import QtQuick
import Reader.Shared

// The default cover: a box in the primary colour with the book name over it when given, and
// a darker spine at its left edge. Shown for every book without a cover while a list
// scrolls, so it is three plain items.
Rectangle {
    id: root

    property string text: ""

    color: AppTheme.primary

    Rectangle {
        objectName: "spine"
        visible: root.text.length > 0
        width: Math.max(2, Math.round(root.width * 0.08))
        height: root.height
        radius: root.radius
        color: Qt.darker(AppTheme.primary, 1.3)
    }
    Text {
        objectName: "placeholderText"
        visible: root.text.length > 0
        anchors.fill: parent
        anchors.margins: AppTheme.spacing
        anchors.leftMargin: 8 + root.width * 0.08
        text: root.text
        color: AppTheme.textOn(root.color)
        font.pixelSize: AppTheme.fontSmall
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
