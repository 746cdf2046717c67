pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Personalise

// The file picker of a font or image page and the question asked before an imported file
// replaces a different one of the same name.
Item {
    id: root

    required property AssetPageLogic logic
    property bool fonts: false

    function pick(): void {
        picker.open();
    }

    visible: false

    FilePicker {
        id: picker
        objectName: root.fonts ? "fontImportPicker" : "imageImportPicker"
        mode: FilePicker.OpenFiles
        nameFilters: root.fonts ? ["Fonts (*.otf *.ttf *.woff *.woff2 *.eot)"] : ["Images (*.png *.jpg *.jpeg *.gif *.bmp *.wbmp *.webp)"]
        onPicked: urls => root.logic.importFiles(urls)
    }

    Connections {
        target: root.logic
        function onConflictsChanged(): void {
            if (root.logic.conflicts.length > 0)
                replaceDialog.open();
        }
    }

    Dialog {
        id: replaceDialog
        objectName: "replaceConfirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 340
        modal: true
        closePolicy: Popup.CloseOnEscape
        title: qsTr("common_confirm")
        contentItem: Label {
            text: qsTr("pref_personalise_replaceTips") + "\n" + root.logic.conflictNames
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "replaceKeep"
                flat: true
                text: qsTr("common_cancel")
                onClicked: replaceDialog.reject()
            }
            Button {
                objectName: "replaceAccept"
                flat: true
                text: qsTr("pref_personalise_replace")
                onClicked: replaceDialog.accept()
            }
        }
        onAccepted: root.logic.replaceConflicts()
        onRejected: root.logic.keepConflicts()
    }
}
