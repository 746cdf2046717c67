pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Rules

// The editor of one TXT chapter-title rule: name, pattern and an example line.
Page {
    id: root
    objectName: "tocRuleEditPage"

    required property TocRuleEditLogic controller

    background: Rectangle {
        color: AppTheme.background
    }

    Shortcut {
        sequence: "Ctrl+S"
        onActivated: root.controller.submit()
    }
    Shortcut {
        sequence: "Esc"
        onActivated: root.controller.cancel()
    }

    header: ToolBar {
        Material.background: AppTheme.appBarColor
        Material.foreground: AppTheme.onSurface
        RowLayout {
            anchors.fill: parent
            ToolButton {
                contentItem: Icon {
                    name: "arrow_back"
                    font.pixelSize: AppTheme.icon
                }
                font.pixelSize: AppTheme.fontTitle
                Accessible.name: qsTr("semantic_back")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: root.controller.cancel()
            }
            Label {
                objectName: "title"
                text: qsTr(root.controller.isNew ? "mine_txtTocRule_add" : "mine_txtTocRule_edit")
                font.pixelSize: AppTheme.fontSubtitle
                Layout.fillWidth: true
            }
        }
    }

    component TextRow: ColumnLayout {
        id: row
        required property string field
        required property string label
        property string hint: ""
        property string helper: ""
        Layout.fillWidth: true
        spacing: 2
        Label {
            text: qsTr(row.label)
            color: AppTheme.onSurfaceVariant
            font.pixelSize: AppTheme.fontSmall
        }
        TextArea {
            id: input
            objectName: "input:" + row.field
            Layout.fillWidth: true
            placeholderText: qsTr(row.hint)
            wrapMode: TextEdit.Wrap
            text: root.controller.texts[row.field] ?? ""
            onTextChanged: root.controller.setText(row.field, input.text)
            Keys.onTabPressed: event => {
                input.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason);
                event.accepted = true;
            }
        }
        Label {
            visible: row.helper !== ""
            text: qsTr(row.helper)
            font.pixelSize: AppTheme.fontLabel
            color: AppTheme.onSurfaceVariant
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    ColumnLayout {
        x: 16
        width: root.width - 32
        spacing: 10
        TextRow {
            field: "name"
            label: "mine_txtTocRule_form_name"
            hint: "mine_txtTocRule_form_nameHint"
        }
        TextRow {
            field: "rule"
            label: "mine_txtTocRule_form_pattern"
            hint: "mine_txtTocRule_form_patternHint"
            helper: "mine_txtTocRule_form_patternHelper"
        }
        TextRow {
            field: "example"
            label: "mine_txtTocRule_form_example"
            hint: "mine_txtTocRule_form_exampleHint"
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "commitButton"
                text: qsTr("common_commit")
                onClicked: root.controller.submit()
            }
            Button {
                flat: true
                text: qsTr("common_cancel")
                onClicked: root.controller.cancel()
            }
        }
    }
}
