pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Rules

// The editor of one replace rule; a rule from a selection offers pattern and scope shortcuts.
Page {
    id: root
    objectName: "ruleEditPage"

    required property RuleEditLogic controller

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
                text: qsTr(root.controller.isNew ? "mine_replaceRule_add" : "mine_replaceRule_edit")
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
        property bool multi: false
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
            Keys.onReturnPressed: event => event.accepted = !row.multi
            Keys.onTabPressed: event => {
                input.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason);
                event.accepted = true;
            }
            Keys.onBacktabPressed: event => {
                input.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason);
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

    ScrollView {
        id: scroll
        anchors.fill: parent
        implicitWidth: 480
        implicitHeight: 640
        contentWidth: availableWidth
        ColumnLayout {
            x: 16
            width: scroll.availableWidth - 32
            spacing: 10

            ColumnLayout {
                visible: root.controller.fromSelection
                Layout.fillWidth: true
                Label {
                    text: qsTr("mine_replaceRule_form_fromSelection")
                    font.bold: true
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: qsTr("mine_replaceRule_form_selectedText") + ":" + root.controller.selectedText
                    maximumLineCount: 5
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    text: qsTr("mine_replaceRule_form_bookName") + ":" + root.controller.bookName
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    text: qsTr("mine_replaceRule_form_source") + ":" + root.controller.bookSource
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            TextRow {
                field: "name"
                label: "mine_replaceRule_form_name"
                hint: "mine_replaceRule_form_nameHint"
            }
            TextRow {
                field: "group"
                label: "mine_replaceRule_form_group"
                hint: "mine_replaceRule_form_groupHint"
            }
            RowLayout {
                visible: root.controller.fromSelection
                Label {
                    text: qsTr("mine_replaceRule_form_match") + ":"
                }
                Button {
                    objectName: "exactChip"
                    flat: true
                    text: qsTr("mine_replaceRule_form_exact")
                    onClicked: root.controller.setPattern(false)
                }
                Button {
                    flat: true
                    text: qsTr("mine_replaceRule_form_fuzzy")
                    onClicked: root.controller.setPattern(true)
                }
            }
            TextRow {
                field: "pattern"
                label: "mine_replaceRule_form_pattern"
                hint: "mine_replaceRule_form_patternHint"
                helper: "mine_replaceRule_form_patternHelper"
                multi: true
            }
            RowLayout {
                CheckBox {
                    objectName: "regexBox"
                    text: qsTr("mine_replaceRule_form_regex")
                    checked: root.controller.isRegex
                    onToggled: root.controller.isRegex = checked
                }
                Label {
                    text: qsTr("common_enable") + ": "
                }
                Switch {
                    objectName: "enableSwitch"
                    checked: root.controller.isEnabled
                    onToggled: root.controller.isEnabled = checked
                }
            }
            TextRow {
                field: "replacement"
                label: "mine_replaceRule_form_replace"
                hint: "mine_replaceRule_form_replaceHint"
                multi: true
            }
            RowLayout {
                CheckBox {
                    objectName: "titleBox"
                    text: qsTr("mine_replaceRule_form_scopeTitle")
                    checked: root.controller.scopeTitle
                    onToggled: root.controller.scopeTitle = checked
                }
                CheckBox {
                    objectName: "contentBox"
                    text: qsTr("mine_replaceRule_form_scopeContent")
                    checked: root.controller.scopeContent
                    onToggled: root.controller.scopeContent = checked
                }
            }
            RowLayout {
                visible: root.controller.fromSelection
                Label {
                    text: qsTr("mine_replaceRule_form_selectScope")
                }
                Button {
                    flat: true
                    text: qsTr("mine_replaceRule_form_thisBook")
                    onClicked: root.controller.setScopeTo("book")
                }
                Button {
                    flat: true
                    text: qsTr("mine_replaceRule_form_thisSource")
                    onClicked: root.controller.setScopeTo("source")
                }
                Button {
                    flat: true
                    text: qsTr("mine_replaceRule_form_all")
                    onClicked: root.controller.setScopeTo("all")
                }
            }
            TextRow {
                field: "scope"
                label: "mine_replaceRule_form_scope"
                hint: "mine_replaceRule_form_scopeHint"
                helper: "mine_replaceRule_form_scopeHelper"
                multi: true
            }
            TextRow {
                field: "excludeScope"
                label: "mine_replaceRule_form_excludeScope"
                hint: "mine_replaceRule_form_excludeScopeHint"
                helper: "mine_replaceRule_form_excludeScopeHelper"
                multi: true
            }
            TextRow {
                field: "timeout"
                label: "mine_replaceRule_form_timeout"
                hint: "mine_replaceRule_form_timeoutHint"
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
            Item {
                implicitHeight: 24
            }
        }
    }
}
