import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Rules

// The TXT chapter-title rules; a tap marks the chosen rule, the back arrow returns it.
RuleListView {
    id: page
    objectName: "tocRulePage"

    banner: Component {
        Label {
            objectName: "ruleTips"
            leftPadding: AppTheme.spacingLarge
            rightPadding: AppTheme.spacingLarge
            topPadding: AppTheme.spacingSmall
            text: qsTr("mine_txtTocRule_ruleTips")
            color: AppTheme.error
            elide: Text.ElideRight
        }
    }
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
                    text: body.row.rule ?? ""
                    font.pixelSize: AppTheme.fontSmall
                    elide: Text.ElideRight
                    color: AppTheme.onSurfaceVariant
                }
            }
            Icon {
                objectName: "chosenMark"
                visible: body.row.chosen === true
                name: "check"
                color: AppTheme.primary
                font.pixelSize: AppTheme.iconMedium
            }
        }
    }
}
