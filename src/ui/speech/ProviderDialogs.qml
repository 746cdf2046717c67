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
        configDialog.open();
    }
    // Refused with a toast while the provider has no key.
    function openAddVoice(): void {
        const form = root.controller.voiceForm();
        if (!form)
            return;
        voiceDialog.form = form;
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
        height: Math.min((parent ? parent.height : 480) - 40, 520)
        modal: true
        Overlay.modal: Scrim {}
        title: qsTr("tts_provider_config") + qsTr("tts_provider_api_" + root.controller.kind)
        background: Rectangle { color: AppTheme.surface; radius: 24; border.color: AppTheme.outlineVariant }
        onClosed: configDialog.form = null
        contentItem: Loader {
            active: configDialog.form !== null
            sourceComponent: ProviderEditForm {
                form: configDialog.form
            }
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
        height: Math.min((parent ? parent.height : 480) - 40, 480)
        modal: true
        Overlay.modal: Scrim {}
        title: qsTr("tts_provider_addVoice")
        background: Rectangle { color: AppTheme.surface; radius: 24; border.color: AppTheme.outlineVariant }
        onClosed: voiceDialog.form = null
        contentItem: Loader {
            active: voiceDialog.form !== null
            sourceComponent: ProviderVoiceForm {
                form: voiceDialog.form
            }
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
