pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared

// A pop-up menu of entries { value, label, icon }; a choice reports the entry's value.
Menu {
    id: root

    property var entries: []
    // The entries become items at the first opening: a list of books makes a menu per row
    // and most are never opened.
    property bool wanted: false

    // The widest entry's own width: the menu grows to show its whole text (within reason).
    property real widest: 0

    signal chosen(string key)

    implicitWidth: Math.min(Math.max(240, root.widest + root.leftPadding + root.rightPadding), 480)
    background: Rectangle {
        implicitWidth: 240
        color: AppTheme.surface
        radius: 4
        border.color: AppTheme.outlineVariant
    }

    onAboutToShow: root.wanted = true

    Instantiator {
        active: root.wanted
        model: root.entries
        delegate: MenuItem {
            id: entry
            required property var modelData
            objectName: "menu_" + entry.modelData.value
            height: 48
            text: entry.modelData.label
            contentItem: IconText {
                iconName: entry.modelData.icon
                leftAligned: true
            }
            onTriggered: root.chosen(entry.modelData.value)
        }
        onObjectAdded: (index, object) => {
            const item = object as MenuItem;
            root.insertItem(index, item);
            root.widest = Math.max(root.widest, item.implicitWidth);
        }
        onObjectRemoved: (index, object) => root.removeItem(object as MenuItem)
    }
}
