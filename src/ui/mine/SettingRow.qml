import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// One row of a settings list: a title, an optional small line under it and trailing controls.
// A row with `clickable` acts on a click, Enter and Space.
ItemDelegate {
    id: root

    property string title: ""
    property string subtitle: ""
    property bool clickable: false
    property bool chevron: false
    // Views shown at the end of the row.
    default property alias trailing: trailingRow.data

    Layout.fillWidth: true
    implicitHeight: Math.max(48, content.implicitHeight + 12)
    focusPolicy: root.clickable ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: root.clickable
    down: root.clickable && root.pressed
    Accessible.name: root.title
    background: Rectangle {
        color: root.clickable && (root.hovered || root.visualFocus) ? AppTheme.surfaceVariant : "transparent"
    }

    contentItem: Item {
    }
    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: root.leftPadding
        anchors.rightMargin: root.rightPadding
        spacing: AppTheme.spacing
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: root.title
                color: AppTheme.onSurface
                elide: Text.ElideRight
            }
            Label {
                visible: root.subtitle.length > 0
                Layout.fillWidth: true
                text: root.subtitle
                font.pixelSize: AppTheme.fontLabel
                color: AppTheme.onSurfaceVariant
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Row {
            id: trailingRow
            Layout.alignment: Qt.AlignVCenter
            spacing: AppTheme.spacingSmall
        }
        Icon {
            visible: root.chevron
            name: "chevron_right"
            font.pixelSize: AppTheme.iconMedium
            color: AppTheme.onSurfaceVariant
        }
    }
}
