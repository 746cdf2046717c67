import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// A short note behind a named icon (a warning, a mark), both in the note's colour; the icon is
// sized to the text.
RowLayout {
    id: root

    property string iconName
    property string text
    property color color: AppTheme.onSurface
    property alias font: label.font

    spacing: AppTheme.spacingSmall
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    Icon {
        Layout.alignment: Qt.AlignVCenter
        name: root.iconName
        color: root.color
        font.pixelSize: Math.round(label.font.pixelSize * 1.2)
    }
    Label {
        id: label
        Layout.fillWidth: true
        text: root.text
        color: root.color
        elide: Text.ElideRight
    }
}
