import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// The empty state of a personal list: a mark, a line of text and the page's buttons below.
ColumnLayout {
    id: root

    property string text: qsTr("common_empty")
    // Buttons shown under the text.
    default property alias buttons: buttonRow.data

    objectName: "emptyView"
    spacing: AppTheme.spacingMedium
    Icon {
        Layout.alignment: Qt.AlignHCenter
        name: "inbox"
        font.pixelSize: AppTheme.iconLarge
        color: AppTheme.outline
    }
    Label {
        Layout.alignment: Qt.AlignHCenter
        text: root.text
        color: AppTheme.onSurfaceVariant
    }
    Row {
        id: buttonRow
        Layout.alignment: Qt.AlignHCenter
        spacing: AppTheme.spacingXLarge
    }
}
