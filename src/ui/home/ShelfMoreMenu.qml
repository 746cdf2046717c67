pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Home

// The shelf's "+" menu: the commands of the app bar.
Menu {
    id: root

    required property HomeShelfLogic controller

    objectName: "moreCommandMenu"
    background: Rectangle {
        implicitWidth: 200
        color: AppTheme.surface
        border.color: AppTheme.outlineVariant
        radius: 4
    }
    Repeater {
        model: ["shelf_manage", "shelf_readHistory", "group_manage", "shelf_layout_title", "common_localImport", "shelf_wlanManage", "iCloud"]
        delegate: MenuItem {
            required property string modelData
            objectName: "moreMenu:" + modelData
            text: qsTr(modelData === "shelf_readHistory" && root.controller.tab === 1 ? "home_shelf" : modelData)
            onTriggered: root.controller.onMenu(modelData)
        }
    }
}
