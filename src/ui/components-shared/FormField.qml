pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared

// An outlined text field of a form, with its label, hint and the form's message under it.
ColumnLayout {
    id: root

    required property FormLogic form
    required property string field
    property string label: ""
    property string hint: ""
    property bool multiLine: false
    // Typed and shown masked (keys, secrets).
    property bool secret: false
    readonly property string message: root.form.errors[root.field] ?? ""
    readonly property Item input: root.multiLine ? area : line

    signal submitted

    function takeFocus() {
        root.input.forceActiveFocus();
    }

    spacing: 2

    TextField {
        id: line
        objectName: root.field + "Field"
        visible: !root.multiLine
        Layout.fillWidth: true
        placeholderText: root.label.length > 0 ? root.label : root.hint
        text: root.form.value(root.field)
        echoMode: root.secret ? TextInput.Password : TextInput.Normal
        leftPadding: AppTheme.spacing
        rightPadding: AppTheme.spacing
        onTextEdited: root.form.edit(root.field, line.text)
        onAccepted: root.submitted()
    }
    TextArea {
        id: area
        objectName: root.field + "Area"
        visible: root.multiLine
        Layout.fillWidth: true
        Layout.maximumHeight: 10 * area.font.pixelSize * 1.5
        placeholderText: root.label.length > 0 ? root.label : root.hint
        text: root.form.value(root.field)
        wrapMode: TextEdit.WrapAnywhere
        leftPadding: AppTheme.spacing
        rightPadding: AppTheme.spacing
        onTextChanged: {
            if (area.activeFocus)
                root.form.edit(root.field, area.text);
        }
    }
    Label {
        objectName: root.field + "Message"
        visible: root.message.length > 0
        text: root.message
        color: AppTheme.error
        font.pixelSize: AppTheme.fontSmall
        leftPadding: AppTheme.spacing
    }
}
