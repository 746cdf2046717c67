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

    signal chosen(string key)

    implicitWidth: 240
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
            contentItem: IconText { iconName: entry.modelData.icon; leftAligned: true }
            onTriggered: root.chosen(entry.modelData.value)
        }
        onObjectAdded: (index, object) => root.insertItem(index, object as MenuItem)
        onObjectRemoved: (index, object) => root.removeItem(object as MenuItem)
    }
}
