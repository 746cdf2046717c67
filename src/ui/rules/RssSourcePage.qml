import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Rules

// The RSS sources: listed with an enable switch; stored, imported, exported, deleted.
RuleListView {
    id: page
    objectName: "rssSourcePage"

    rowMenu: [{
            "action": "edit",
            "label": "common_edit"
        }, {
            "action": "copy",
            "label": "common_copy"
        }, {
            "action": "delete",
            "label": "common_delete"
        }]
    rowBody: Component {
        RowLayout {
            id: body
            property RuleListBase controller: null
            property var row: ({})
            property int rowIndex: -1
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: body.row.name ?? ""
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    text: body.row.url ?? ""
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
