pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.ShelfOps

// Asks for a book's new name: answers the field's text on confirm.
AnswerDialog {
    id: root

    required property RenameAsk request

    objectName: "renameDialog"
    title: qsTr("book_rename")
    onConfirmed: root.request?.rename(nameField.text)

    ScrollView {
        // One to ten lines, then it scrolls.
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: availableWidth
        implicitHeight: Math.min(nameField.implicitHeight, nameField.lineHeight * 10 + nameField.topPadding + nameField.bottomPadding)
        TextArea {
            id: nameField

            readonly property real lineHeight: nameField.font.pixelSize * 1.4

            objectName: "nameField"
            leftPadding: AppTheme.spacingMedium
            rightPadding: AppTheme.spacingMedium
            topPadding: 10
            bottomPadding: 10
            // Set once: the request goes once answered.
            Component.onCompleted: nameField.text = root.request.name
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
}
