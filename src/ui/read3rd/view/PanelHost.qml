pragma ComponentBehavior: Bound
import QtQuick
import Reader.Read3rdView
import Reader.Read3rdPanels

// A stack of the reader's panels, loaded by name from the panels module. Each panel gets the
// reader's one panels controller as `panels`; its `closed()` or Escape closes the top one. A
// name without a file shows nothing.
Item {
    id: root

    required property ReaderScreen screen
    required property ReaderPanelsLogic panels
    // Where the panels' QML files are.
    property string baseUrl: "qrc:/qt/qml/Reader/Read3rdPanels/"
    // Room kept free at the bottom (the foot bar's buttons).
    property real bottomInset: 0
    readonly property int depth: panels.count
    readonly property string topName: panels.count > 0 ? panels.get(panels.count - 1).name : ""

    signal panelClosed(string name)

    function urlOf(name: string): string {
        return root.baseUrl + name + ".qml";
    }
    function openPanel(name: string): bool {
        if (name.length === 0 || !root.screen.hasQml(root.urlOf(name)))
            return false;
        for (let i = 0; i < panels.count; ++i)
            if (panels.get(i).name === name)
                return true;
        panels.append({
                "name": name
            });
        return true;
    }
    function closeTop(): bool {
        if (panels.count === 0)
            return false;
        const name = panels.get(panels.count - 1).name;
        panels.remove(panels.count - 1);
        root.panelClosed(name);
        return true;
    }
    function closeAll() {
        panels.clear();
    }

    ListModel {
        id: panels
    }
    // A panel that asked to close goes once its signal has returned.
    Timer {
        id: closeLater
        interval: 0
        onTriggered: root.closeTop()
    }

    Repeater {
        model: panels
        delegate: Loader {
            id: loader
            required property string name
            required property int index
            objectName: "panel_" + loader.name
            // The chapter panel comes from the left, never wider than 300; full-screen views fill.
            readonly property bool side: loader.name === "ReadTocPanel"
            readonly property bool full: loader.name === "LayoutView" || loader.name === "TapAreaPanel"
            z: loader.index
            x: 0
            y: loader.side || loader.full ? 0 : root.height - root.bottomInset - height
            width: loader.side ? Math.min(root.width * 0.8, 300) : root.width
            height: loader.side || loader.full ? root.height : (loader.item ? (loader.item as Item).implicitHeight : 0)
            Component.onCompleted: loader.setSource(root.urlOf(loader.name), {
                    "panels": root.panels
                })
            Connections {
                target: loader.item
                ignoreUnknownSignals: true
                function onClosed() {
                    closeLater.restart();
                }
            }
        }
    }
}
