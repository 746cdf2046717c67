pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.SourceEdit

// One field of the source editor, drawn by its kind; it writes into the edited source as it changes.
ColumnLayout {
    id: root

    required property SourceEditLogic controller
    required property var modelData
    readonly property string name: root.modelData.name
    readonly property string kind: root.modelData.kind

    objectName: "field:" + root.name
    spacing: 2

    // The source's value, read again when the controller loads or saves it.
    function refresh() {
        const v = root.controller.value(root.name);
        if (root.kind === "switch")
            toggle.checked = v === true;
        else if (root.kind === "type")
            typeBox.currentIndex = Math.max(0, Math.min(3, Number(v)));
        else if (root.kind === "line")
            line.text = String(v);
        else
            area.text = String(v);
    }
    Component.onCompleted: root.refresh()
    Connections {
        target: root.controller
        function onLoaded() {
            root.refresh();
        }
    }

    Label {
        text: qsTr(root.modelData.label)
        color: AppTheme.onSurfaceVariant
        font.pixelSize: AppTheme.fontSmall
        visible: root.kind !== "switch"
    }
    Switch {
        id: toggle
        visible: root.kind === "switch"
        text: qsTr(root.modelData.label)
        onToggled: root.controller.setValue(root.name, toggle.checked)
    }
    ComboBox {
        id: typeBox
        visible: root.kind === "type"
        Layout.preferredWidth: 240
        model: ["source_type_text", "source_type_audio", "source_type_image", "source_type_file"]
        displayText: qsTr(typeBox.currentText)
        delegate: ItemDelegate {
            required property string modelData
            required property int index
            width: typeBox.width
            text: qsTr(modelData)
        }
        onActivated: index => root.controller.setValue(root.name, index)
    }
    TextField {
        id: line
        visible: root.kind === "line"
        Layout.fillWidth: true
        selectByMouse: true
        onTextEdited: root.controller.setValue(root.name, line.text)
    }
    ScrollView {
        visible: root.kind === "text"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(area.implicitHeight, area.font.pixelSize * 1.6 * root.modelData.lines + 20)
        TextArea {
            id: area
            objectName: "area:" + root.name
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            font.family: "monospace"
            onTextChanged: {
                if (area.activeFocus)
                    root.controller.setValue(root.name, area.text);
            }
            // Tab moves between fields; it never types into a rule.
            Keys.onTabPressed: event => {
                area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason);
                event.accepted = true;
            }
            Keys.onBacktabPressed: event => {
                area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason);
                event.accepted = true;
            }
        }
    }
}
