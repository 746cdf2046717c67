pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.ShelfOps

// A prompt with a message and a row of buttons, asked for through ShelfDialogs. Each button
// is {key, tone}: the dialog answers the key of the button pressed ("grey" and "red" tones
// colour the label), null when dismissed or destroyed unanswered.
Dialog {
    id: root
    objectName: "choiceDialog"

    property int requestId: 0
    property var args: ({})
    property bool answered: false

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

    contentItem: Label {
        objectName: "choiceText"
        text: root.args.text ?? ""
        color: AppTheme.onSurfaceVariant
        wrapMode: Text.Wrap
    }

    footer: RowLayout {
        spacing: AppTheme.spacingSmall
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
        }
        Repeater {
            model: root.args.buttons ?? []
            delegate: Button {
                id: choice
                required property var modelData
                required property int index
                objectName: "choice_" + choice.modelData.key
                Layout.rightMargin: choice.index === (root.args.buttons ?? []).length - 1 ? 16 : 0
                text: qsTr(choice.modelData.key)
                flat: true
                contentItem: Label {
                    text: choice.text
                    font: choice.font
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: choice.modelData.tone === "red" ? AppTheme.error : choice.modelData.tone === "grey" ? AppTheme.outline : AppTheme.primary
                }
                onClicked: root.reply(choice.modelData.key)
            }
        }
    }
}
