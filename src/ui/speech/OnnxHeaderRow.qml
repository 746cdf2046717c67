pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Speech

// The on-device header: import a model archive, edit mode and help, with the experiment note.
ColumnLayout {
    id: root

    required property VoicesLogic controller

    // Asks for model archives to import.
    function pickModels(): void {
        picker.open();
    }

    spacing: AppTheme.spacingSmall

    RowLayout {
        Layout.fillWidth: true
        spacing: AppTheme.spacing
        Button {
            objectName: "onnxImport"
            flat: true
            text: qsTr("common_import")
            onClicked: root.pickModels()
        }
        ToolButton {
            objectName: "onnxEditMode"
            contentItem: Icon {
                name: root.controller.editMode ? "reorder" : "edit"
                font.pixelSize: AppTheme.icon
            }
            font.pixelSize: AppTheme.fontSubtitle
            Accessible.name: qsTr("common_edit")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: root.controller.toggleEdit()
        }
        ToolButton {
            objectName: "onnxHelp"
            contentItem: Icon {
                name: "help_outline"
            }
            Accessible.name: qsTr("common_help")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: help.open()
        }
        Item {
            Layout.fillWidth: true
        }
    }
    Label {
        objectName: "onnxTips"
        Layout.fillWidth: true
        text: qsTr("common_experimentTips")
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.fontSmall
        color: AppTheme.onSurfaceVariant
    }

    FilePicker {
        id: picker
        objectName: "onnxFilePicker"
        mode: FilePicker.OpenFiles
        nameFilters: ["onnx, bz2 (*.onnx *.bz2)"]
        onPicked: urls => root.controller.importOnnx(urls)
    }

    OnnxHelpDialog {
        id: help
        controller: root.controller
    }
}
