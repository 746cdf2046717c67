pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// A remote notice, help text or update prompt: text, markdown, rich text or an image, with
// cancel and confirm buttons that may count down before they enable. Remote HTML is shown as
// rich text: it runs no script and loads nothing.
Dialog {
    id: root

    required property AppDialogLogic logic
    readonly property real screenWidth: root.parent ? root.parent.width : 800
    readonly property real screenHeight: root.parent ? root.parent.height : 600
    property real textHeight: 0

    modal: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: Math.min(root.screenWidth - 48, root.logic.messageType === 1 ? root.screenWidth * 0.8 : 560)
    title: root.logic.title
    onClosed: root.logic.hidden()
    Component.onCompleted: {
        root.logic.setupTimer();
        root.logic.reload();
    }

    Overlay.modal: Scrim {
    }
    background: Rectangle {
        color: AppTheme.surface
        radius: 24
        border.color: AppTheme.outlineVariant
    }
    header: RowLayout {
        Label {
            objectName: "dialogTitle"
            text: root.title
            font.pixelSize: AppTheme.fontTitle
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.margins: 20
            Layout.bottomMargin: AppTheme.spacing
        }
        ToolButton {
            objectName: "dialogReload"
            visible: root.logic.messageType >= 0 && root.logic.messageType <= 2 && root.logic.messageUrl.length > 0
            contentItem: Icon {
                name: "refresh"
            }
            Accessible.name: qsTr("semantic_reload")
            onClicked: root.logic.reload()
            Layout.rightMargin: AppTheme.spacingMedium
        }
    }

    contentItem: Item {
        objectName: "dialogContent"
        implicitWidth: root.logic.messageType === 3 ? root.screenWidth * 0.8 : 320
        implicitHeight: root.logic.messageType === 3 ? root.screenHeight * 0.6 : Math.min(root.textHeight + 8, root.screenHeight * 0.4)

        ScrollView {
            anchors.fill: parent
            visible: root.logic.messageType !== 3
            contentWidth: availableWidth
            BusyIndicator {
                anchors.centerIn: parent
                running: root.logic.loading
                visible: running
            }
            Label {
                objectName: "dialogText"
                width: parent.width
                onImplicitHeightChanged: root.textHeight = implicitHeight
                padding: root.logic.messageType === 1 ? 16 : 0
                text: root.logic.content
                textFormat: root.logic.messageType === 0 ? Text.PlainText : root.logic.messageType === 1 ? Text.MarkdownText : Text.RichText
                wrapMode: Text.Wrap
                color: AppTheme.onSurfaceVariant
                onLinkActivated: link => root.logic.openLink(link)
            }
        }
        NetImage {
            objectName: "dialogImage"
            anchors.fill: parent
            visible: root.logic.messageType === 3
            url: root.logic.messageType === 3 ? root.logic.messageUrl : ""
            fillMode: Image.PreserveAspectFit
            showProgress: true
        }
    }

    footer: DialogButtonBox {
        background: null
        Button {
            objectName: "dialogCancel"
            visible: root.logic.showCancel
            flat: true
            text: root.logic.cancelText
            enabled: root.logic.cancelCountdown < 1
            opacity: enabled ? 1 : 0.5
            onClicked: root.logic.dismiss(false)
        }
        Button {
            objectName: "dialogConfirm"
            visible: root.logic.showConfirm
            flat: true
            text: root.logic.confirmText
            enabled: root.logic.confirmCountdown < 1
            opacity: enabled ? 1 : 0.5
            onClicked: root.logic.confirm()
        }
    }
    Connections {
        target: root.logic
        function onClosed() {
            root.close();
        }
    }
}
