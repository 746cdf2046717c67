pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// One URL to import from, with a line of tips above it.
ScrollView {
    id: root

    required property SingleUrlLogic form
    property string tips: ""
    property string label: ""
    property string hint: ""

    contentWidth: availableWidth
    ScrollBar.vertical.width: 20
    Keys.onEscapePressed: root.form.cancel()

    ColumnLayout {
        x: 16
        width: root.availableWidth - 32
        spacing: AppTheme.spacingLarge
        Label {
            text: root.tips
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        FormField {
            form: root.form
            field: "url"
            label: root.label
            hint: root.hint
            multiLine: true
            Layout.fillWidth: true
        }
        FormButtons {
            form: root.form
        }
    }
}
