pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Home

// The bar of the selection mode: select all, then the tab's operations, then close.
Pane {
    id: root

    required property BookTabLogic logic
    // Rows of {key, label}: the operations between select-all and close.
    property var actions: []

    signal chosen(string key)

    padding: AppTheme.spacingSmall
    background: Rectangle {
        color: AppTheme.surface
        border.color: AppTheme.outlineVariant
    }

    Flow {
        width: parent.width
        spacing: AppTheme.spacingSmall

        Button {
            objectName: "selectAllButton"
            flat: true
            text: qsTr(root.logic.allSelected ? "source_deselect" : "source_select") + (root.logic.selectedCount > 0 ? " (" + root.logic.selectedCount + ")" : "")
            onClicked: root.logic.toggleSelection()
        }
        Repeater {
            model: root.actions
            delegate: Button {
                required property var modelData
                objectName: "selection_" + modelData.key
                flat: true
                enabled: root.logic.selectedCount > 0
                text: qsTr(modelData.label)
                onClicked: root.chosen(modelData.key)
            }
        }
        Button {
            objectName: "closeSelectionButton"
            flat: true
            contentItem: Icon {
                name: "close"
            }
            Accessible.name: qsTr("common_close")
            onClicked: root.logic.changeEdit()
        }
    }
}
