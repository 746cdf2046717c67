pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.ShelfOps

// A prompt with a message and a row of buttons, each a key with a tone ("grey" and "red" colour
// the label): the button pressed answers its key.
Dialog {
    id: root
    objectName: "choiceDialog"

    required property ChoiceAsk request
    // Copied: the request goes once answered, while the dialog may still be closing.
    property string titleKey
    property string message
    property list<string> keys
    property list<string> tones

    Component.onCompleted: {
        root.titleKey = root.request.title;
        root.message = root.request.text;
        root.tones = root.request.tones;
        root.keys = root.request.keys;
    }

    title: qsTr(root.titleKey)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 320, 420)
    standardButtons: Dialog.NoButton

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
        text: root.message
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
            model: root.keys
            delegate: Button {
                id: choice
                required property string modelData
                required property int index
                readonly property string tone: root.tones[choice.index] ?? ""
                objectName: "choice_" + choice.modelData
                Layout.rightMargin: choice.index === root.keys.length - 1 ? 16 : 0
                text: qsTr(choice.modelData)
                flat: true
                contentItem: Label {
                    text: choice.text
                    font: choice.font
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: choice.tone === "red" ? AppTheme.error : choice.tone === "grey" ? AppTheme.outline : AppTheme.primary
                }
                onClicked: {
                    root.request?.choose(choice.modelData);
                    root.close();
                }
            }
        }
    }
}
