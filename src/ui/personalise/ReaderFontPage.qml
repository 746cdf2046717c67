pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Personalise

// The preset fonts and the imported font files, each drawn in its own font; the chosen one
// carries a check mark.
Page {
    id: root
    objectName: "readerFontPage"

    required property ReaderFontLogic controller
    property string routeName: ""
    property int routeId: 0

    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr("mine_read_font_choose")
        ToolButton {
            objectName: "fontImport"
            text: qsTr("pref_personalise_font_import")
            onClicked: helpers.pick()
        }
    }

    ImportHelpers {
        id: helpers
        logic: root.controller
        fonts: true
    }

    Dialog {
        id: removeDialog
        objectName: "fontRemoveConfirm"
        property string name: ""
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 340
        modal: true
        title: qsTr("common_confirm")
        contentItem: Label {
            text: qsTr("pref_personalise_font_delete")
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                flat: true
                text: qsTr("common_cancel")
                onClicked: removeDialog.reject()
            }
            Button {
                objectName: "fontRemoveAccept"
                flat: true
                text: qsTr("common_confirmDelete")
                onClicked: removeDialog.accept()
            }
        }
        onAccepted: root.controller.removeFile(removeDialog.name)
    }

    FontList {
        id: list
        objectName: "fontList"
        anchors.fill: parent
        anchors.leftMargin: Math.max(0, (width - 720) / 2)
        anchors.rightMargin: anchors.leftMargin
        focus: true
        controller: root.controller
        onPickWanted: helpers.pick()
        onRemoveWanted: key => {
            removeDialog.name = key;
            removeDialog.open();
        }
    }
}
