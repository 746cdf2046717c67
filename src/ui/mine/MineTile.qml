import QtQuick
import QtQuick.Controls
import Reader.Shared

// A tile of the hub: an icon above its label, with the number of stored items as a badge.
ItemDelegate {
    id: root

    property string iconName: ""
    property string label: ""
    // Negative: no badge.
    property int badge: -1
    property color tint: AppTheme.onSurface

    implicitHeight: 56
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: root.label
    background: Rectangle {
        radius: 8
        color: root.hovered || root.visualFocus ? AppTheme.surfaceVariant : "transparent"
        border.width: root.visualFocus ? 1 : 0
        border.color: AppTheme.primary
    }

    contentItem: Item {
    }
    Item {
        anchors.fill: parent
        anchors.topMargin: 6
        Icon {
            id: iconText
            anchors.horizontalCenter: parent.horizontalCenter
            y: 2
            name: root.iconName
            font.pixelSize: AppTheme.icon
            color: root.tint
            Rectangle {
                objectName: "tileBadge"
                visible: root.badge >= 0
                x: parent.width - 4
                y: -4
                width: Math.max(16, badgeText.implicitWidth + 6)
                height: 14
                radius: 7
                color: AppTheme.withAlpha(AppTheme.secondaryContainer, 0.6)
                Label {
                    id: badgeText
                    anchors.centerIn: parent
                    text: root.badge
                    font.pixelSize: AppTheme.fontLabelSmall
                    color: AppTheme.onSurfaceVariant
                }
            }
        }
        Label {
            id: labelText
            anchors.top: iconText.bottom
            anchors.topMargin: 2
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.label
            font.pixelSize: AppTheme.fontSmall
            color: root.tint
            elide: Text.ElideRight
        }
    }
}
