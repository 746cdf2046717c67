// The page is handed in as a plain object: its sort menu and labels live there.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Home

// The shelf's manage bar: the sort and the history on the left, the group, filter and manage
// commands on the right.
RowLayout {
    id: bar

    required property HomeShelfLogic controller
    // The shelf page (its sort menu and sort labels).
    required property var page

    objectName: "manageBar"
    spacing: AppTheme.spacingSmall

    Button {
        id: sortButton
        objectName: "sortButton"
        flat: true
        opacity: bar.controller.tab === 0 ? 1 : 0.5
        text: qsTr(bar.page.sortLabel(bar.controller.sort))
        contentItem: IconText {
            iconName: "expand_more"
            iconAfter: true
        }
        onClicked: bar.controller.tab === 0 ? bar.page.popupSortMenu(sortButton, 0, sortButton.height) : bar.controller.changeTab(0)
    }
    Button {
        objectName: "historyButton"
        flat: true
        highlighted: bar.controller.tab === 1
        text: qsTr("shelf_readHistory")
        onClicked: bar.controller.changeTab(1)
    }
    Item {
        Layout.fillWidth: true
    }
    Button {
        id: groupChooser
        objectName: "groupChooserButton"
        visible: bar.controller.tab === 0
        flat: true
        Layout.maximumWidth: 100
        text: bar.controller.shelf.groupName.length > 0 ? bar.controller.shelf.groupName : qsTr("group_label")
        contentItem: Label {
            text: groupChooser.text
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignRight
            color: AppTheme.onBackground
        }
        onClicked: bar.controller.shelf.toggleGroupShow()
    }
    Label {
        visible: bar.controller.tab === 0
        text: "|"
        opacity: 0.4
    }
    Button {
        flat: true
        text: qsTr("shelf_filter_title")
        highlighted: bar.controller.filterActive
        onClicked: bar.controller.toggleFilterShow()
    }
    Label {
        text: "|"
        opacity: 0.4
    }
    Button {
        flat: true
        text: qsTr("shelf_manage")
        onClicked: bar.controller.toggleEdit()
    }
}
