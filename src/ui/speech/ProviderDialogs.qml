pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Speech

// The provider's settings dialog and the dialog that adds a voice by hand, over the tab shown.
Item {
    id: root

    required property VoicesLogic controller

    function openConfig(): void {
        configDialog.form = root.controller.providerForm();
        configLoader.setSource(Qt.resolvedUrl("ProviderEditForm.qml"), {
                "form": configDialog.form
            });
        configDialog.open();
    }
    // Refused with a toast while the provider has no key.
    function openAddVoice(): void {
        const form = root.controller.voiceForm();
        if (!form)
            return;
        voiceDialog.form = form;
        voiceLoader.setSource(Qt.resolvedUrl("ProviderVoiceForm.qml"), {
                "form": form
            });
        voiceDialog.open();
    }

    visible: false

    Dialog {
        id: configDialog
        objectName: "providerConfigDialog"
        property ProviderFormLogic form: null
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min((parent ? parent.width : 480) - 40, 520)
        height: Math.min((parent ? parent.height : 480) - 40, implicitHeight)
        modal: true
        Overlay.modal: Scrim {
        }
        title: qsTr("tts_provider_config") + qsTr("tts_provider_api_" + root.controller.kind)
        background: Rectangle {
            color: AppTheme.surface
            radius: 24
            border.color: AppTheme.outlineVariant
        }
        onClosed: {
            configLoader.source = "";
            configDialog.form = null;
        }
        Loader {
            id: configLoader
            anchors.fill: parent
        }
        Connections {
            target: configDialog.form
            function onCommitted(): void {
                configDialog.close();
                root.controller.save();
            }
            function onCancelled(): void {
                configDialog.close();
            }
        }
    }

    Dialog {
        id: voiceDialog
        objectName: "addVoiceDialog"
        property VoiceFormLogic form: null
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min((parent ? parent.width : 480) - 40, 520)
        height: Math.min((parent ? parent.height : 480) - 40, implicitHeight)
        modal: true
        Overlay.modal: Scrim {
        }
        title: qsTr("tts_provider_addVoice")
        background: Rectangle {
            color: AppTheme.surface
            radius: 24
            border.color: AppTheme.outlineVariant
        }
        onClosed: {
            voiceLoader.source = "";
            voiceDialog.form = null;
        }
        Loader {
            id: voiceLoader
            anchors.fill: parent
        }
        Connections {
            target: voiceDialog.form
            function onCommitted(): void {
                voiceDialog.close();
            }
            function onCancelled(): void {
                voiceDialog.close();
            }
        }
    }
}
