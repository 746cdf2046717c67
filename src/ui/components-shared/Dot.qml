import QtQuick
import Reader.Shared

// A small grey dot separating texts in a row.
Item {
    implicitWidth: 7
    implicitHeight: 7

    Rectangle {
        anchors.centerIn: parent
        width: 3
        height: 3
        radius: 1.5
        color: AppTheme.neutral
    }
}
