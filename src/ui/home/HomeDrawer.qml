pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Home

// The home shell's side drawer: a line per page, the selected one highlighted. It is fixed
// (no swipe) unless the shell is in drawer mode.
Drawer {
    id: root

    required property HomePage home

    objectName: "homeDrawer"
    width: 260
    height: root.home.height
    interactive: root.home.controller.drawer
    Overlay.modal: Scrim {
    }
    background: Rectangle {
        color: AppTheme.surface
    }
    ListView {
        anchors.fill: parent
        anchors.topMargin: AppTheme.spacingXLarge
        model: root.home.controller.pages
        delegate: ItemDelegate {
            id: entry
            required property string key
            width: ListView.view.width
            text: qsTr(entry.key)
            icon.source: root.home.iconFor(entry.key)
            highlighted: root.home.controller.drawerSelection === entry.key
            onClicked: root.home.controller.onDrawerTap(entry.key)
        }
    }
}
