import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Sources

// The group sheet from the foot of the list page: the controller's group chooser in a drawer.
Drawer {
    id: root

    required property SourceLogic controller
    property SourceGroupLogic logic: null

    function show(groups: SourceGroupLogic): void {
        root.logic = groups;
        loader.setSource("SourceGroupPage.qml", {
                "logic": groups
            });
        root.open();
    }
    function dismiss(): void {
        root.logic = null;
        root.close();
        loader.source = "";
    }

    objectName: "groupSheet"
    edge: Qt.BottomEdge
    Overlay.modal: Scrim {
    }
    background: Rectangle {
        color: AppTheme.surface
        radius: 12
    }
    onClosed: if (root.logic)
        root.controller.answerGroups(undefined)
    Loader {
        id: loader
        anchors.fill: parent
    }
}
