// Its loaded parts are made plain (a Loader cannot make a bound component under Qt 6.4) and
// bound by their Loaders once loaded.
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Home

// The group bar: the group tabs on the shelf, a way back on the history, and the filter. Its
// items are centred on the height of the tallest, which may overhang the bar's 40 px.
Item {
    id: root

    required property HomeShelfLogic controller
    readonly property real rowHeight: Math.max(filterButton.implicitHeight, groupTabs.visible ? groupTabs.implicitHeight : 0, backToShelf.active ? backToShelf.implicitHeight : 0)

    objectName: "groupBar"

    // Made when the groups are first listed, after the first frame.
    Loader {
        id: groupTabs
        active: root.controller.groups.count > 0 || groupTabs.item !== null
        visible: root.controller.tab === 0
        y: Math.round((root.rowHeight - height) / 2)
        width: root.width - filterButton.width
        onActiveChanged: groupTabs.make()
        Component.onCompleted: groupTabs.make()

        function make(): void {
            if (groupTabs.active && !groupTabs.item)
                groupTabs.setSource(Qt.resolvedUrl("ShelfGroupTabs.qml"), {
                        "controller": root.controller
                    });
        }
    }
    Loader {
        id: backToShelf
        active: root.controller.tab === 1
        visible: active
        y: Math.round((root.rowHeight - height) / 2)
        sourceComponent: Button {
            objectName: "backToShelfButton"
            flat: true
            text: qsTr("home_shelf")
            contentItem: IconText {
                iconName: "arrow_back"
            }
        }
        onLoaded: (backToShelf.item as Button).clicked.connect(() => root.controller.changeTab(0))
    }
    Button {
        id: filterButton
        objectName: "filterButton"
        x: root.width - width
        y: Math.round((root.rowHeight - height) / 2)
        flat: true
        text: qsTr("shelf_filter_title")
        highlighted: root.controller.filterActive
        onClicked: root.controller.toggleFilterShow()
    }
}
