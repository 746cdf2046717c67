pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Speech

// The cloud engine's header: add a voice by hand, set up the key and region, and a line about
// the service under the buttons.
ColumnLayout {
    id: root

    required property VoicesLogic controller

    spacing: AppTheme.spacingSmall

    RowLayout {
        Layout.fillWidth: true
        spacing: AppTheme.spacing
        Button {
            objectName: "azureAddVoice"
            flat: true
            text: qsTr("tts_provider_addVoice")
            onClicked: dialogs.openAddVoice()
        }
        Button {
            objectName: "azureConfig"
            flat: true
            text: qsTr("tts_provider_config")
            onClicked: dialogs.openConfig()
        }
        Item {
            Layout.fillWidth: true
        }
    }
    Label {
        objectName: "azureTips"
        Layout.fillWidth: true
        text: qsTr("tts_provider_azureTips")
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.fontSmall
        color: AppTheme.onSurfaceVariant
    }

    ProviderDialogs {
        id: dialogs
        controller: root.controller
    }
}
