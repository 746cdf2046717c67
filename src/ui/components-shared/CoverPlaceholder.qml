pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared

// The default cover: a box in the primary colour with the book name over it when given.
Rectangle {
    id: root

    property string text: ""

    color: AppTheme.primary
    gradient: root.text.length > 0 ? spine : null

    Gradient {
        id: spine
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: Qt.darker(AppTheme.primary, 1.3) }
        GradientStop { position: 0.08; color: AppTheme.primary }
        GradientStop { position: 1; color: Qt.lighter(AppTheme.primary, 1.15) }
    }
    Label {
        objectName: "placeholderText"
        visible: root.text.length > 0
        anchors.fill: parent
        anchors.margins: 8
        text: root.text
        color: "white"
        font.pixelSize: 12
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
