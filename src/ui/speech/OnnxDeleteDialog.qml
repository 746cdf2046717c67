pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Shared
import Reader.Speech

// Asks before an on-device model goes with its voices.
Dialog {
    id: root
    objectName: "onnxDeleteDialog"

    required property VoicesLogic controller
    property string model: ""

    function ask(model: string): void {
        root.model = model;
        root.open();
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 420) - 48, 420)
    modal: true
    Overlay.modal: Scrim {
    }
    title: qsTr("common_confirmDelete")
    background: Rectangle {
        color: AppTheme.surface
        radius: 24
        border.color: AppTheme.outlineVariant
    }

    contentItem: Label {
        text: qsTr("tts_onnxDelete").replace("@m", root.model)
        wrapMode: Text.Wrap
        color: AppTheme.onSurfaceVariant
    }

    footer: DialogButtonBox {
        background: null
        Button {
            objectName: "onnxDeleteCancel"
            flat: true
            text: qsTr("common_cancel")
            onClicked: root.reject()
        }
        Button {
            objectName: "onnxDeleteConfirm"
            flat: true
            text: qsTr("common_confirm")
            Material.foreground: AppTheme.error
            onClicked: {
                root.close();
                root.controller.removeOnnx(root.model);
            }
        }
    }
}
