import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Sources

// Before a detection: what becomes of the invalid and of the slow sources.
SourceDialog {
    id: root

    required property DetectAsk request
    property int invalidChoice: 0
    property int slowChoice: 0
    // Copied: the request goes once answered, while the dialog may still be closing.
    property string message: ""

    objectName: "detectChoice"
    title: qsTr("common_prompt")
    closePolicy: Popup.CloseOnEscape
    contentItem: ColumnLayout {
        spacing: 6
        Label {
            Layout.fillWidth: true
            text: root.message
            wrapMode: Text.Wrap
            color: AppTheme.onSurface
        }
        RowLayout {
            Label {
                text: qsTr("source_debugging_invalid") + ":"
                color: AppTheme.onSurfaceVariant
            }
            RadioButton {
                text: qsTr("common_disable")
                checked: root.invalidChoice === 0
                onClicked: root.invalidChoice = 0
            }
            RadioButton {
                objectName: "invalidDelete"
                text: qsTr("common_delete")
                checked: root.invalidChoice === 1
                onClicked: root.invalidChoice = 1
            }
        }
        RowLayout {
            Label {
                text: qsTr("source_debugging_slow") + ":"
                color: AppTheme.onSurfaceVariant
            }
            RadioButton {
                text: qsTr("common_enable")
                checked: root.slowChoice === 0
                onClicked: root.slowChoice = 0
            }
            RadioButton {
                text: qsTr("common_disable")
                checked: root.slowChoice === 1
                onClicked: root.slowChoice = 1
            }
        }
    }
    footer: SourceConfirmFooter {
        dialog: root
        confirmName: "detectConfirm"
    }
    Component.onCompleted: root.message = root.request.message
    onAccepted: {
        if (root.request)
            root.request.choose(root.invalidChoice, root.slowChoice);
    }
}
