import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Rules

// The replace rules: a search in the app bar, an enable switch per row, pinning.
RuleListView {
    id: page
    objectName: "replaceRulePage"

    readonly property ReplaceRuleLogic logic: page.controller

    titleItem: Component {
        RTextField {
            objectName: "searchField"
            hint: qsTr("mine_replaceRule_hint")
            onEdited: text => page.logic.searchText = text
            onCleared: page.logic.searchText = ""
        }
    }
    rowMenu: [{ action: "pin", label: "common_pin", labelOn: "common_unpin", flag: "pinned" },
        { action: "edit", label: "common_edit" },
        { action: "copy", label: "common_copy" },
        { action: "delete", label: "common_delete" }]
    extraEditButton: Component {
        Button {
            flat: true
            enabled: page.logic.selectedCount > 0
            text: qsTr(page.logic.selectionIsEnabled ? "common_disable" : "common_enable")
            onClicked: page.logic.toggleEnabledForSelection()
        }
    }
    rowBody: Component {
        RowLayout {
            id: body
            property var row: ({})
            property int rowIndex: -1
            opacity: body.row.applies === true ? 1 : 0.45
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                RowLayout {
                    Label {
                        Layout.fillWidth: true
                        text: body.row.scopeLine ?? ""
                        elide: Text.ElideRight
                    }
                    TagWidget {
                        visible: (body.row.group ?? "") !== ""
                        text: body.row.group ?? ""
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: body.row.pattern ?? ""
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    color: AppTheme.onSurfaceVariant
                }
                Label {
                    Layout.fillWidth: true
                    text: body.row.replacement ?? ""
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    color: AppTheme.onSurfaceVariant
                }
            }
            Switch {
                checked: body.row.enabled === true
                onToggled: page.logic.setRowEnabled(body.rowIndex, checked)
            }
        }
    }
}
