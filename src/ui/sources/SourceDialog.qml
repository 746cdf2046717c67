pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared

// The dialogs of the source screens: modal, drawn on the surface colour.
Dialog {
    id: root

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 360, 480)
    standardButtons: Dialog.NoButton
    padding: AppTheme.spacingLarge

    Overlay.modal: Scrim {
    }

    background: Rectangle {
        color: AppTheme.surface
        radius: 20
        border.color: AppTheme.outlineVariant
    }

    header: Label {
        text: root.title
        visible: root.title.length > 0
        padding: AppTheme.spacingLarge
        bottomPadding: 0
        font.pixelSize: AppTheme.fontSubtitle
        font.bold: true
        color: AppTheme.onSurface
    }
}
