// The loaded part reaches the root by id (bound components fail inside Loaders under Qt 6.4).
// qmllint disable unqualified
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared

// What a tab shows without books: the load under way (with the repair after a long wait),
// the filter that left nothing, or the ways to get books.
Item {
    id: root

    property bool loading: false
    property bool slowLoad: false
    property bool filterActive: false
    // -1: no group or all books; 0: the books in no group; above 0: a real group.
    property real groupId: -1
    property bool showGroupActions: false

    signal repair()
    signal redoFilter()
    signal cleanFilter()
    signal localImport()
    signal addSource()
    signal search()
    signal manageGroups()
    signal removeGroup()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        spacing: 16

        BusyIndicator {
            objectName: "loadingIndicator"
            visible: root.loading
            running: visible
            Layout.alignment: Qt.AlignHCenter
        }
        // The repair is made when a load takes long: a start draws the load alone.
        Loader {
            active: root.loading && root.slowLoad
            visible: active
            Layout.fillWidth: true
            sourceComponent: ColumnLayout {
                spacing: 16

                Label {
                    text: qsTr("error_repairTips")
                    font.pointSize: 12
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "repairButton"
                    flat: true
                    text: qsTr("error_repair")
                    font.bold: true
                    font.pointSize: 16
                    Material.foreground: "red"
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: root.repair()
                }
            }
        }
        // What shows once the books are in is made then: a start draws the load alone.
        Loader {
            active: !root.loading
            visible: active
            Layout.fillWidth: true
            sourceComponent: ColumnLayout {
                spacing: 16

                Label {
                    visible: !root.loading
                    text: "\u2205"
                    font.pixelSize: 72
                    opacity: 0.25
                    color: AppTheme.onBackground
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    objectName: "emptyTips"
                    visible: !root.loading && !root.filterActive && !root.showGroupActions
                    text: qsTr("shelf_emptyTips")
                    color: AppTheme.onBackground
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                Flow {
                    spacing: 8
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: parent.width

                    Button {
                        objectName: "redoFilterButton"
                        visible: !root.loading && root.filterActive
                        text: qsTr("shelf_filter_redo")
                        onClicked: root.redoFilter()
                    }
                    Button {
                        objectName: "cleanFilterButton"
                        visible: !root.loading && root.filterActive
                        text: qsTr("shelf_filter_clean")
                        onClicked: root.cleanFilter()
                    }
                    Button {
                        objectName: "importButton"
                        visible: !root.loading && !root.filterActive && !root.showGroupActions
                        text: qsTr("common_localImport")
                        onClicked: root.localImport()
                    }
                    Button {
                        objectName: "addSourceButton"
                        visible: !root.loading && !root.filterActive && !root.showGroupActions
                        text: qsTr("shelf_addSource")
                        onClicked: root.addSource()
                    }
                    Button {
                        objectName: "searchButton"
                        visible: !root.loading && !root.filterActive && !root.showGroupActions
                        text: qsTr("shelf_search")
                        onClicked: root.search()
                    }
                    Button {
                        objectName: "manageGroupsButton"
                        visible: !root.loading && !root.filterActive && root.showGroupActions
                        text: qsTr("group_manage")
                        onClicked: root.manageGroups()
                    }
                    Button {
                        objectName: "removeGroupButton"
                        visible: !root.loading && !root.filterActive && root.showGroupActions && root.groupId > 0
                        text: qsTr("group_menu_remove")
                        onClicked: root.removeGroup()
                    }
                }
            }
        }
    }
}
