pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared

// The "common_import" button of a list and its menu: from a file, from a URL, from a QR code.
// Whatever is read shows in a preview before it is stored.
Button {
    id: root

    required property ImportPreview preview
    property string urlLabel: qsTr("tts_url_label")
    property string urlHint: qsTr("tts_url_hint")
    property string urlTips: qsTr("tts_url_tips")

    flat: true
    text: qsTr("common_import")
    font.pixelSize: AppTheme.fontSmall
    onClicked: menu.popup(root, 0, root.height)

    Menu {
        id: menu
        objectName: "importMenu"
        MenuItem {
            objectName: "importLocal"
            text: qsTr("common_localImport")
            onTriggered: localDialog.open()
        }
        MenuItem {
            objectName: "importNet"
            text: qsTr("common_netImport")
            onTriggered: urlDialog.open()
        }
        MenuItem {
            objectName: "importQr"
            text: qsTr("common_qrImport")
            onTriggered: root.preview.qrImport()
        }
    }

    Dialog {
        id: localDialog
        objectName: "importLocalDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 40 : 420, 420)
        modal: true
        title: qsTr("common_prompt")
        standardButtons: Dialog.Ok | Dialog.Cancel
        Overlay.modal: Scrim {
        }
        background: Rectangle {
            color: AppTheme.surface
            radius: 8
            border.color: AppTheme.outlineVariant
        }
        Label {
            text: qsTr("common_importTips") + "json, txt"
            wrapMode: Text.Wrap
        }
        onAccepted: picker.open()
    }

    FilePicker {
        id: picker
        objectName: "importFilePicker"
        mode: FilePicker.OpenFile
        nameFilters: ["json, txt (*.json *.txt)"]
        onPicked: urls => root.preview.localImport(urls)
    }

    Dialog {
        id: urlDialog
        objectName: "importUrlDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 40 : 520, 520)
        height: Math.min(parent ? parent.height - 40 : 360, 360)
        modal: true
        title: qsTr("common_netImport")
        Overlay.modal: Scrim {
        }
        background: Rectangle {
            color: AppTheme.surface
            radius: 8
            border.color: AppTheme.outlineVariant
        }
        SingleUrlLogic {
            id: urlForm
            onCommitted: {
                root.preview.loadFromUrl(urlForm.savedUrl);
                urlDialog.close();
            }
            onCancelled: urlDialog.close()
        }
        SingleUrlForm {
            anchors.fill: parent
            form: urlForm
            label: root.urlLabel
            hint: root.urlHint
            tips: root.urlTips
        }
    }

    ImportPreviewDialog {
        id: previewDialog
        preview: root.preview
    }

    Connections {
        target: root.preview
        function onAsk(): void {
            previewDialog.open();
        }
    }
}
