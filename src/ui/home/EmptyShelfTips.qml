import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// What the empty shelf shows once its load ends: the filter's ways out, or the ways to get
// books (the group's commands in a group).
ColumnLayout {
    id: part

    required property EmptyShelf shelf

    spacing: AppTheme.spacingLarge

    Icon {
        visible: !part.shelf.loading
        name: "inbox"
        font.pixelSize: AppTheme.iconXLarge
        opacity: 0.25
        color: AppTheme.onBackground
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        objectName: "emptyTips"
        visible: !part.shelf.loading && !part.shelf.filterActive && !part.shelf.showGroupActions
        text: qsTr("shelf_emptyTips")
        color: AppTheme.onBackground
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }
    Flow {
        spacing: AppTheme.spacing
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: parent.width

        Button {
            objectName: "redoFilterButton"
            visible: !part.shelf.loading && part.shelf.filterActive
            text: qsTr("shelf_filter_redo")
            onClicked: part.shelf.redoFilter()
        }
        Button {
            objectName: "cleanFilterButton"
            visible: !part.shelf.loading && part.shelf.filterActive
            text: qsTr("shelf_filter_clean")
            onClicked: part.shelf.cleanFilter()
        }
        Button {
            objectName: "importButton"
            visible: !part.shelf.loading && !part.shelf.filterActive && !part.shelf.showGroupActions
            text: qsTr("common_localImport")
            onClicked: part.shelf.localImport()
        }
        Button {
            objectName: "addSourceButton"
            visible: !part.shelf.loading && !part.shelf.filterActive && !part.shelf.showGroupActions
            text: qsTr("shelf_addSource")
            onClicked: part.shelf.addSource()
        }
        Button {
            objectName: "searchButton"
            visible: !part.shelf.loading && !part.shelf.filterActive && !part.shelf.showGroupActions
            text: qsTr("shelf_search")
            onClicked: part.shelf.search()
        }
        Button {
            objectName: "manageGroupsButton"
            visible: !part.shelf.loading && !part.shelf.filterActive && part.shelf.showGroupActions
            text: qsTr("group_manage")
            onClicked: part.shelf.manageGroups()
        }
        Button {
            objectName: "removeGroupButton"
            visible: !part.shelf.loading && !part.shelf.filterActive && part.shelf.showGroupActions && part.shelf.groupId > 0
            text: qsTr("group_menu_remove")
            onClicked: part.shelf.removeGroup()
        }
    }
}
