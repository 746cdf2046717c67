import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Web

// The web view's yes-or-no question: cancel, or the question's own confirm.
Dialog {
    id: root

    required property WebQuestion request
    // Copied: the request goes once answered, while the dialog may still be closing.
    property string text: ""
    property string confirmText: ""

    objectName: "questionDialog"
    anchors.centerIn: Overlay.overlay
    width: Math.min((root.parent ? root.parent.width : 528) - 48, 480)
    modal: true
    Overlay.modal: Scrim {
    }
    background: Rectangle {
        color: AppTheme.surface
        radius: 12
    }
    header: Label {
        text: root.title
        padding: AppTheme.spacingXLarge
        bottomPadding: 0
        font.pixelSize: AppTheme.fontSubtitle
        font.bold: true
        color: AppTheme.onSurface
        elide: Text.ElideRight
    }
    contentItem: Label {
        text: root.text
        wrapMode: Text.Wrap
        color: AppTheme.onSurface
    }
    footer: RowLayout {
        spacing: AppTheme.spacing
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "questionCancel"
            text: qsTr("common_cancel")
            flat: true
            Material.background: Qt.alpha(AppTheme.secondary, 0.3)
            onClicked: root.reject()
        }
        Button {
            objectName: "questionConfirm"
            Layout.rightMargin: AppTheme.spacingLarge
            Layout.bottomMargin: AppTheme.spacing
            text: root.confirmText
            onClicked: root.accept()
        }
    }
    Component.onCompleted: {
        root.title = root.request.title;
        root.text = root.request.text;
        root.confirmText = root.request.confirmText;
    }
    onAccepted: {
        if (root.request)
            root.request.answer(true);
    }
}
