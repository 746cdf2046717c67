import QtQuick
import QtQuick.Controls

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

    signal repair
    signal redoFilter
    signal cleanFilter
    signal localImport
    signal addSource
    signal search
    signal manageGroups
    signal removeGroup

    // The repair and the ways to get books are loaded from their files (with the layouts they
    // use) when shown: a start draws the load alone.
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        spacing: 16

        BusyIndicator {
            objectName: "loadingIndicator"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.loading
            running: visible
        }
        // Made when a load first takes long.
        Loader {
            id: repairPart
            width: parent.width
            active: (root.loading && root.slowLoad) || repairPart.item !== null
            visible: root.loading && root.slowLoad
            onActiveChanged: repairPart.make()
            Component.onCompleted: repairPart.make()

            function make(): void {
                if (repairPart.active && !repairPart.item)
                    repairPart.setSource(Qt.resolvedUrl("EmptyShelfRepair.qml"), {
                            "shelf": root
                        });
            }
        }
        // Made the first time a load ends with nothing to show.
        Loader {
            id: tipsPart
            width: parent.width
            active: (!root.loading && root.visible) || tipsPart.item !== null
            visible: !root.loading
            onActiveChanged: tipsPart.make()
            Component.onCompleted: tipsPart.make()

            function make(): void {
                if (tipsPart.active && !tipsPart.item)
                    tipsPart.setSource(Qt.resolvedUrl("EmptyShelfTips.qml"), {
                            "shelf": root
                        });
            }
        }
    }
}
