pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Home

// The shelf's group tabs, one per shown group.
TabBar {
    id: root

    required property HomeShelfLogic controller

    objectName: "groupTabs"
    currentIndex: root.controller.groupIndex
    background: null
    Repeater {
        model: root.controller.groups
        delegate: TabButton {
            id: groupTab
            required property string name
            required property int index
            text: groupTab.name
            width: groupTab.implicitWidth
            onClicked: root.controller.changeGroupIndex(groupTab.index)
        }
    }
}
