pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.ShelfOps

// A dialog asked for through ShelfDialogs: it answers once, with `confirmValue` on confirm,
// false on cancel and null when dismissed or destroyed unanswered.
Dialog {
    id: root

    property int requestId: 0
    property var args: ({})
    property bool answered: false
    property var confirmValue: true

    function reply(value: var): void {
        root.answered = true;
        ShelfDialogs.answer(root.requestId, value);
        root.close();
    }

    title: qsTr(root.args.title ?? "")
    modal: true
    anchors.centerIn: Overlay.overlay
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

    Overlay.modal: Scrim {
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
        font.pixelSize: AppTheme.fontTitle
        font.bold: true
        elide: Label.ElideRight
        padding: AppTheme.spacingXLarge
        bottomPadding: AppTheme.spacing
    }

    footer: RowLayout {
        spacing: AppTheme.spacing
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
            Layout.rightMargin: AppTheme.spacingLarge
            text: qsTr("common_confirm")
            flat: true
            onClicked: root.reply(root.confirmValue)
        }
    }
}
