pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Speech

// The HTTP voices' header: import (file, URL, QR code; shown before it is stored), export,
// edit mode and help.
RowLayout {
    id: root

    required property VoicesLogic controller

    spacing: AppTheme.spacing

    ImportMenu {
        objectName: "httpImport"
        preview: root.controller.httpImport
    }
    Button {
        objectName: "httpExport"
        flat: true
        text: qsTr("common_export")
        font.pixelSize: AppTheme.fontSmall
        onClicked: root.controller.exportHttpTTS()
    }
    ToolButton {
        objectName: "httpEditMode"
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
        objectName: "httpHelp"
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

    HelpDialog {
        id: help
        objectName: "httpHelpDialog"
        parent: Overlay.overlay
        message: qsTr("tts_help")
    }
}
