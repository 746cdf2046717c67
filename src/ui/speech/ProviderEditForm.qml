pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Speech

// The settings of one engine kind: its fields, the tips and the commit (and cancel) buttons.
ScrollView {
    id: root
    objectName: "provider_editing_scroll_view"

    required property ProviderFormLogic form
    property bool cancelVisible: true

    // The form stored its fields into the provider.
    signal committed

    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AsNeeded
    Keys.onEscapePressed: root.form.cancel()

    Connections {
        target: root.form
        function onCommitted(): void {
            root.committed();
        }
    }

    ColumnLayout {
        x: 16
        width: root.availableWidth - 32
        spacing: AppTheme.spacingMedium

        Repeater {
            id: fields
            model: root.form.shownFields
            delegate: ColumnLayout {
                id: entry
                required property string modelData
                required property int index
                function takeFocus(): void {
                    field.takeFocus();
                }
                Layout.fillWidth: true
                spacing: 2
                FormField {
                    id: field
                    form: root.form
                    field: entry.modelData
                    label: qsTr(root.form.labelKey(entry.modelData))
                    hint: qsTr(root.form.hintKey(entry.modelData))
                    secret: root.form.secret(entry.modelData)
                    Layout.fillWidth: true
                    // Enter moves to the next field; on the last it commits.
                    onSubmitted: {
                        const next = fields.itemAt(entry.index + 1);
                        if (next)
                            next.takeFocus();
                        else
                            root.form.commit();
                    }
                }
                Label {
                    Layout.fillWidth: true
                    leftPadding: AppTheme.spacing
                    text: qsTr(root.form.hintKey(entry.modelData))
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.onSurfaceVariant
                }
            }
        }
        Label {
            objectName: "providerTip"
            Layout.fillWidth: true
            text: qsTr(root.form.tipKey)
            wrapMode: Text.Wrap
            color: AppTheme.onSurface
        }
        Label {
            objectName: "providerImportantTip"
            Layout.fillWidth: true
            text: qsTr("tts_importantTips")
            wrapMode: Text.Wrap
            font.bold: true
            color: AppTheme.error
        }
        FormButtons {
            form: root.form
            cancelVisible: root.cancelVisible
        }
    }
}
