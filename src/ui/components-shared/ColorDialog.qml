pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Shared

// The colour picker in a modal dialog: cancel reports nothing, pick reports the last colour.
Dialog {
    id: root

    // Data, not a theme role: the colour picked until the caller gives one (the palette's blue).
    property color color: "#2196F3"
    property color chosen: root.color

    signal colorPicked(color color)

    modal: true
    Overlay.modal: Scrim {
    }
    anchors.centerIn: Overlay.overlay
    padding: AppTheme.spacing
    onAboutToShow: root.chosen = root.color

    background: Rectangle {
        color: AppTheme.surface
        radius: 24
        border.color: AppTheme.outlineVariant
    }

    contentItem: ColorPicker {
        objectName: "dialogPicker"
        implicitWidth: Math.max(300, (root.parent ? root.parent.width : 600) / 2)
        implicitHeight: (root.parent ? root.parent.height : 800) / 2
        color: root.color
        initialIndex: 0
        onPicked: value => root.chosen = value
    }

    footer: Item {
        implicitHeight: 56
        Row {
            anchors.right: parent.right
            anchors.rightMargin: AppTheme.spacingLarge
            anchors.verticalCenter: parent.verticalCenter
            spacing: AppTheme.spacing
            Button {
                objectName: "colorCancel"
                flat: true
                text: qsTr("common_cancel")
                onClicked: root.reject()
            }
            Button {
                objectName: "colorPick"
                flat: true
                text: qsTr("read_pick")
                Material.background: AppTheme.withAlpha(AppTheme.secondary, 0.1)
                onClicked: root.accept()
            }
        }
    }
    onAccepted: root.colorPicked(root.chosen)
}
