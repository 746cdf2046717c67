pragma ComponentBehavior: Bound
import QtQuick
import Reader.Shared

// A grid whose column count follows the window: "grid" (cover cards), "list" (list rows) or
// "ratio" (square cards). Delegates fill a cell minus the spacings.
GridView {
    id: root

    property string kind: "grid"
    // Columns wanted at the reference width ("grid").
    property int count: 3
    // Named values of the builder (padding, crossAxisSpacing, hasLabel, imageRatio, itemHeight ...).
    property var options: ({})

    readonly property size screenSize: Qt.size(root.Window.width, root.Window.height)
    readonly property var spec: root.kind === "list" ? GridLayouts.listSliverGridDelegateOf(root.screenSize, root.options) : root.kind === "ratio" ? GridLayouts.ratioSliverGridDelegateOf(root.screenSize, root.options.padding ?? {}) : GridLayouts.gridSliverGridDelegateOf(root.screenSize, root.count, root.options)

    cellWidth: Math.floor(root.width / root.spec.columns)
    cellHeight: Math.max(1, (root.cellWidth - root.spec.crossAxisSpacing) / root.spec.childAspectRatio + root.spec.mainAxisSpacing)
}
