import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// The address of a source file to import; confirm takes an http(s) address only.
SourceDialog {
    id: root

    property string url: ""

    objectName: "urlDialog"
    title: qsTr("common_netImport")
    contentItem: ColumnLayout {
        Label {
            text: qsTr("source_url_label")
            color: AppTheme.onSurfaceVariant
        }
        TextField {
            objectName: "urlField"
            Layout.fillWidth: true
            focus: true
            text: root.url
            placeholderText: qsTr("source_url_hint")
            onTextEdited: root.url = text
            onAccepted: root.accept()
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.fontLabel
            text: qsTr("source_url_tips")
            color: AppTheme.onSurfaceVariant
        }
    }
    footer: Item {
        implicitHeight: 52
        Row {
            anchors.right: parent.right
            anchors.rightMargin: AppTheme.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: AppTheme.spacingSmall
            Button {
                text: qsTr("common_cancel")
                flat: true
                onClicked: root.reject()
            }
            Button {
                objectName: "urlCommit"
                text: qsTr("common_confirm")
                flat: true
                enabled: /^https?:\/\/.+/i.test(root.url.trim())
                onClicked: root.accept()
            }
        }
    }
}
