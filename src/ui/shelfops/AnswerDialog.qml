pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// The frame of a shelf question the app's dialog host shows: confirm emits `confirmed`, where
// the dialog gives its request's answer, then closes; cancel only closes (the host dismisses
// the request).
Dialog {
    id: root

    signal confirmed

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 320, 420)
    standardButtons: Dialog.NoButton

    Overlay.modal: Scrim {
    }

    background: Rectangle {
        color: AppTheme.surface
        radius: 24
        border.color: AppTheme.outlineVariant
    }

    header: Label {
        objectName: "dialogTitle"
        text: root.title
        color: AppTheme.onSurface
        font.pixelSize: AppTheme.fontTitle
        font.bold: true
        elide: Label.ElideRight
        padding: AppTheme.spacingXLarge
        bottomPadding: AppTheme.spacing
    }

    footer: RowLayout {
        spacing: AppTheme.spacing
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
        }
        Button {
            objectName: "cancelButton"
            text: qsTr("common_cancel")
            flat: true
            onClicked: root.close()
        }
        Button {
            objectName: "confirmButton"
            Layout.rightMargin: AppTheme.spacingLarge
            text: qsTr("common_confirm")
            flat: true
            onClicked: {
                root.confirmed();
                root.close();
            }
        }
    }
}
