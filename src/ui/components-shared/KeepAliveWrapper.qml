pragma ComponentBehavior: Bound
import QtQuick

// Keeps its content built while its tab is out of view.
Item {
    id: root

    property Component content: null
    property bool keepAlive: true
    readonly property Item child: loader.item as Item

    Loader {
        id: loader
        anchors.fill: parent
        active: root.keepAlive || root.visible
        sourceComponent: root.content
    }
}
