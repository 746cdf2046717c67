pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Speech

// The on-device help: what the voices are, the warning and the download page.
Dialog {
    id: root
    objectName: "onnxHelpDialog"

    required property VoicesLogic controller

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 480) - 48, 460)
    modal: true
    Overlay.modal: Scrim {
    }
    title: qsTr("common_prompt")
    background: Rectangle {
        color: AppTheme.surface
        radius: 24
        border.color: AppTheme.outlineVariant
    }

    contentItem: OnnxHelpText {
        controller: root.controller
    }

    footer: Item {
        implicitHeight: confirm.implicitHeight + 16
        Button {
            id: confirm
            objectName: "onnxHelpConfirm"
            anchors.right: parent.right
            anchors.rightMargin: AppTheme.spacingLarge
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("common_iSee")
            flat: true
            onClicked: root.close()
        }
    }
}
