pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// A prompt with one message and an "I see" button. The caller opens it.
Dialog {
    id: root

    property string message: ""

    title: qsTr("common_prompt")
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

    // A wrapped label as the content item itself loops on its height; a layout sizes it.
    contentItem: ColumnLayout {
        Label {
            objectName: "helpMessage"
            Layout.fillWidth: true
            text: root.message
            color: AppTheme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }

    footer: Item {
        implicitHeight: confirm.implicitHeight + 16
        Button {
            id: confirm
            objectName: "helpConfirm"
            anchors.right: parent.right
            anchors.rightMargin: AppTheme.spacingLarge
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("common_iSee")
            flat: true
            onClicked: root.close()
        }
    }
}
