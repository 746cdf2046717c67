pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// A small rounded label chip, with a named icon before its text when `icon` is set. Tappable
// when `tappable` is set.
Rectangle {
    id: root

    required property string text
    property real fontSize: 0
    property string icon: ""
    // 0: a fifth of the window's width, at most 100.
    property real maxWidth: 0
    property real horizontalPadding: 5
    property real verticalPadding: 2
    property bool tappable: false
    readonly property real textLimit: root.maxWidth > 0 ? root.maxWidth : Math.min(100, (root.Window.width > 0 ? root.Window.width : 400) * 0.2)

    signal tapped

    color: AppTheme.primary
    radius: 5
    implicitWidth: row.implicitWidth + 2 * root.horizontalPadding
    implicitHeight: row.implicitHeight + 2 * root.verticalPadding

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 2
        Icon {
            visible: root.icon.length > 0
            name: root.icon
            color: AppTheme.textOn(root.color)
            // A little above the text's size, as a glyph's ink is smaller than its em square.
            font.pixelSize: Math.round(tagText.font.pixelSize * 1.2)
        }
        Label {
            id: tagText
            objectName: "tagText"
            text: root.text
            color: AppTheme.textOn(root.color)
            font.pixelSize: root.fontSize > 0 ? root.fontSize : 10
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.maximumWidth: root.textLimit
        }
    }
    HoverHandler {
        enabled: root.tappable
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        enabled: root.tappable
        onTapped: root.tapped()
    }
}
