pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Home

// The shelf's sort menu: the orders of `sorts` ({ value, label }), the controller's checked.
Menu {
    id: root

    required property HomeShelfLogic controller
    required property var sorts

    objectName: "sortMenu"
    background: Rectangle {
        implicitWidth: 200
        color: AppTheme.surface
        border.color: AppTheme.outlineVariant
        radius: 4
    }
    Repeater {
        model: root.sorts
        delegate: MenuItem {
            required property var modelData
            text: qsTr(modelData.label)
            checkable: true
            checked: root.controller.sort === modelData.value
            onTriggered: root.controller.changeSort(modelData.value)
        }
    }
}
