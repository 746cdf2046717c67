import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Rules

// The replace rules: a search in the app bar, an enable switch per row, pinning.
RuleListView {
    id: page
    objectName: "replaceRulePage"

    titleItem: Component {
        RTextField {
            id: search
            property RuleListBase controller: null
            objectName: "searchField"
            hint: qsTr("mine_replaceRule_hint")
            onEdited: text => search.controller.searchText = text
            onCleared: search.controller.searchText = ""
        }
    }
    rowMenu: [{
            "action": "pin",
            "label": "common_pin",
            "labelOn": "common_unpin",
            "flag": "pinned"
        }, {
            "action": "edit",
            "label": "common_edit"
        }, {
            "action": "copy",
            "label": "common_copy"
        }, {
            "action": "delete",
            "label": "common_delete"
        }]
    extraEditButton: Component {
        Button {
            id: switchSelection
            property RuleListBase controller: null
            flat: true
            enabled: switchSelection.controller !== null && switchSelection.controller.selectedCount > 0
            text: qsTr(switchSelection.controller !== null && !switchSelection.controller.selectionIsEnabled ? "common_enable" : "common_disable")
            onClicked: switchSelection.controller.toggleEnabledForSelection()
        }
    }
    rowBody: Component {
        RowLayout {
            id: body
            property RuleListBase controller: null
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
                    font.pixelSize: AppTheme.fontSmall
                    elide: Text.ElideRight
                    color: AppTheme.onSurfaceVariant
                }
                Label {
                    Layout.fillWidth: true
                    text: body.row.replacement ?? ""
                    font.pixelSize: AppTheme.fontSmall
                    elide: Text.ElideRight
                    color: AppTheme.onSurfaceVariant
                }
            }
            Switch {
                checked: body.row.enabled === true
                onToggled: body.controller.setRowEnabled(body.rowIndex, checked)
            }
        }
    }
}
