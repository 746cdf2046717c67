pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// The pattern and the enabled flag of an interceptor.
ScrollView {
    id: root

    required property InterceptorFormLogic form

    contentWidth: availableWidth
    ScrollBar.vertical.width: 20
    Keys.onEscapePressed: root.form.cancel()

    ColumnLayout {
        x: 16
        width: root.availableWidth - 32
        spacing: AppTheme.spacingLarge
        FormField {
            form: root.form
            field: "regex"
            label: qsTr("interceptor_regexLabel")
            hint: qsTr("interceptor_regexPlaceholder")
            onSubmitted: root.form.commit()
            Layout.fillWidth: true
        }
        RowLayout {
            Label {
                text: qsTr("common_enable")
                Layout.fillWidth: true
            }
            Switch {
                objectName: "enabledSwitch"
                checked: root.form.enabled
                onToggled: root.form.enabled = checked
            }
        }
        FormButtons {
            form: root.form
        }
    }
}
