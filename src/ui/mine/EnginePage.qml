pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Mine

// The web search engines; a tap makes a row the default.
Page {
    id: root

    required property EngineLogic controller
    property string routeName: ""
    property int routeId: 0

    objectName: "enginePage"
    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr("mine_main_engine")
        subtitle: qsTr("mine_engine_tips")
        ToolButton {
            objectName: "resetButton"
            contentItem: Icon {
                name: "restore"
                font.pixelSize: AppTheme.icon
            }
            font.pixelSize: AppTheme.fontTitle
            Accessible.name: qsTr("semantic_reset")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("mine_engine_reset")
            onClicked: resetDialog.open()
        }
        ToolButton {
            objectName: "addButton"
            contentItem: Icon {
                name: "add"
            }
            Accessible.name: qsTr("semantic_edit")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("mine_engine_add")
            onClicked: dialog.openFor(-1, "", "", false)
        }
    }

    Dialog {
        id: resetDialog
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("common_confirm")
        standardButtons: Dialog.Ok | Dialog.Cancel
        Label {
            width: Math.min(360, root.width - 64)
            text: qsTr("mine_engine_confirm")
            wrapMode: Text.Wrap
        }
        onAccepted: root.controller.resetAll()
    }
    SiteDialog {
        id: dialog
        title: dialog.row < 0 ? qsTr("mine_engine_add") : qsTr("mine_engine_edit")
        template: true
        error: root.controller.error
        onCommit: (row, name, url) => root.controller.saveRow(row, name, url)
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
        objectName: "engineList"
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
            required property bool marked
            required property int index
            objectName: "engineRow"
            title: row.name
            subtitle: row.url
            actions: [{
                    "action": "delete",
                    "label": "common_delete"
                }, {
                    "action": "edit",
                    "label": "common_edit"
                }]
            onClicked: root.controller.setDefault(row.index)
            onActed: action => {
                if (action === "delete")
                    root.controller.removeRow(row.index);
                else
                    dialog.openFor(row.index, row.name, row.url, false);
            }
            TagWidget {
                visible: row.marked
                text: qsTr("mine_engine_default")
            }
        }
    }
    EmptyView {
        anchors.centerIn: parent
        visible: list.count === 0
        text: qsTr("common_emptyCan")
        Button {
            text: qsTr("mine_engine_reset")
            onClicked: root.controller.resetAll()
        }
        Button {
            text: qsTr("mine_engine_add")
            onClicked: dialog.openFor(-1, "", "", false)
        }
    }
}
