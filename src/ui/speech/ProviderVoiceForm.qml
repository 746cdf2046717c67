pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Speech

// A voice added by hand: the engine's name for it, a nickname and its locale.
ScrollView {
    id: root
    objectName: "provider_voice_scroll_view"

    required property VoiceFormLogic form

    contentWidth: availableWidth
    Keys.onEscapePressed: root.form.cancel()

    ColumnLayout {
        x: 16
        width: root.availableWidth - 32
        spacing: AppTheme.spacingMedium

        FormField {
            id: nameField
            form: root.form
            field: "name"
            label: qsTr("tts_provider_voiceForm_name")
            hint: qsTr("tts_provider_voiceForm_nameHint")
            Layout.fillWidth: true
            onSubmitted: nickField.takeFocus()
        }
        FormField {
            id: nickField
            form: root.form
            field: "nick"
            label: qsTr("tts_provider_voiceForm_nick")
            hint: qsTr("tts_provider_voiceForm_nickHint")
            Layout.fillWidth: true
            onSubmitted: localeField.takeFocus()
        }
        FormField {
            id: localeField
            form: root.form
            field: "locale"
            label: qsTr("tts_provider_voiceForm_locale")
            hint: qsTr("tts_provider_voiceForm_localeHint")
            Layout.fillWidth: true
            onSubmitted: root.form.commit()
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("tts_provider_voiceForm_tips")
            wrapMode: Text.Wrap
            font.bold: true
            color: AppTheme.error
        }
        FormButtons {
            form: root.form
        }
    }
}
