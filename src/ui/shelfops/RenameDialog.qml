pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.ShelfOps

// Asks for a book's new name: answers the field's text on confirm, false on cancel, null when
// dismissed.
Dialog {
    id: root

    property int requestId: 0
    property var args: ({})
    property bool answered: false

    function reply(value: var): void {
        root.answered = true;
        ShelfDialogs.answer(root.requestId, value);
        root.close();
    }

    objectName: "renameDialog"
    title: qsTr(root.args.title ?? "book_rename")
    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 320, 420)
    standardButtons: Dialog.NoButton
    onClosed: {
        if (!root.answered)
            ShelfDialogs.answer(root.requestId, null);
        root.destroy();
    }
    // Gone with its window before closing: the request is dismissed, nobody waits for ever.
    Component.onDestruction: {
        if (!root.answered)
            ShelfDialogs.answer(root.requestId, null);
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.32)
    }

    background: Rectangle {
        color: AppTheme.surface
        radius: 24
        border.color: AppTheme.outlineVariant
    }

    header: Label {
        objectName: "dialogTitle"
        text: root.title
        color: AppTheme.onSurface
        font.pixelSize: 20
        font.bold: true
        elide: Label.ElideRight
        padding: 24
        bottomPadding: 8
    }

    ScrollView {
        // One to ten lines, then it scrolls.
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: availableWidth
        implicitHeight: Math.min(nameField.implicitHeight, nameField.lineHeight * 10 + nameField.topPadding
                                 + nameField.bottomPadding)
        TextArea {
            id: nameField

            readonly property real lineHeight: nameField.font.pixelSize * 1.4

            objectName: "nameField"
            leftPadding: 12
            rightPadding: 12
            topPadding: 10
            bottomPadding: 10
            text: root.args.name ?? ""
            wrapMode: TextEdit.Wrap
            color: AppTheme.onSurface
            background: Rectangle {
                color: "transparent"
                radius: 4
                border.width: nameField.activeFocus ? 2 : 1
                border.color: nameField.activeFocus ? AppTheme.primary : AppTheme.outline
            }
        }
    }

    footer: RowLayout {
        spacing: 8
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
        }
        Button {
            objectName: "cancelButton"
            text: qsTr("common_cancel")
            flat: true
            onClicked: root.reply(false)
        }
        Button {
            objectName: "confirmButton"
            Layout.rightMargin: 16
            text: qsTr("common_confirm")
            flat: true
            onClicked: root.reply(nameField.text)
        }
    }
}
