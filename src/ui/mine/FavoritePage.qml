pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Mine

// The favourite sites, pinned first; a tap opens the site's origin in the web view.
Page {
    id: root

    required property FavoriteLogic controller
    property string routeName: ""
    property int routeId: 0

    objectName: "favoritePage"
    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr("mine_main_favorite")
        ToolButton {
            objectName: "addButton"
            contentItem: Icon {
                name: "add"
            }
            Accessible.name: qsTr("semantic_add")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("mine_fav_add")
            onClicked: dialog.openFor(-1, "", "", false)
        }
    }

    SiteDialog {
        id: dialog
        title: dialog.row < 0 ? qsTr("mine_fav_add") : qsTr("mine_fav_edit")
        showTop: true
        error: root.controller.error
        onCommit: (row, name, url, top) => root.controller.saveRow(row, name, url, top)
    }
    Connections {
        target: root.controller
        function onSaved(ok: bool) {
            if (ok)
                dialog.close();
        }
    }

    ListView {
        id: list
        objectName: "favoriteList"
        anchors.fill: parent
        visible: list.count > 0
        clip: true
        focus: true
        keyNavigationEnabled: true
        model: root.controller.rows
        ScrollBar.vertical: ScrollBar {
        }
        delegate: SiteRow {
            id: row
            required property string name
            required property string url
            required property bool pinned
            required property int index
            objectName: "favoriteRow"
            title: row.name
            subtitle: row.url
            actions: [{
                    "action": "delete",
                    "label": "common_delete"
                }, {
                    "action": "edit",
                    "label": "common_edit"
                }, {
                    "action": "pin",
                    "label": row.pinned ? "common_unpin" : "common_pin"
                }]
            onClicked: root.controller.openRow(row.index)
            onActed: action => {
                if (action === "delete")
                    root.controller.removeRow(row.index);
                else if (action === "pin")
                    root.controller.pinRow(row.index);
                else
                    dialog.openFor(row.index, row.name, row.url, row.pinned);
            }
            Icon {
                objectName: "pinnedMark"
                visible: row.pinned
                name: "push_pin"
                font.pixelSize: AppTheme.iconSmall
                color: AppTheme.onSurfaceVariant
                anchors.verticalCenter: parent.verticalCenter
            }
            Icon {
                name: "chevron_right"
                font.pixelSize: AppTheme.iconMedium
                color: AppTheme.onSurfaceVariant
            }
        }
    }
    EmptyView {
        anchors.centerIn: parent
        visible: list.count === 0
        text: qsTr("common_emptyCan")
        Button {
            objectName: "emptyAdd"
            text: qsTr("mine_fav_add")
            onClicked: dialog.openFor(-1, "", "", false)
        }
    }
}
