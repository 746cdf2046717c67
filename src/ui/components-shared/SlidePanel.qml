pragma ComponentBehavior: Bound
import QtQuick
import Reader.Shared

// Places its content against one edge of the parent and slides it in from beyond that edge
// while `shown`, and out again when not. Without `keepChild` the content is built only while
// it shows (or slides).
Item {
    id: root

    enum Direction {
        Top,
        Bottom,
        Left,
        Right
    }

    property Component content: null
    property int direction: SlidePanel.Bottom
    property int duration: 300
    property bool shown: false
    property bool keepChild: false
    // 0 hidden, 1 in place.
    property real progress: root.shown ? 1 : 0
    readonly property bool vertical: root.direction === SlidePanel.Top || root.direction === SlidePanel.Bottom
    readonly property Item child: loader.item as Item
    property bool built: root.shown || root.keepChild

    anchors.top: root.direction !== SlidePanel.Bottom ? parent.top : undefined
    anchors.bottom: root.direction !== SlidePanel.Top ? parent.bottom : undefined
    anchors.left: root.direction !== SlidePanel.Right ? parent.left : undefined
    anchors.right: root.direction !== SlidePanel.Left ? parent.right : undefined
    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight
    visible: root.progress > 0
    clip: false

    Behavior on progress  {
        NumberAnimation {
            id: slide
            duration: root.duration
            easing.type: Easing.InOutCubic
            onRunningChanged: {
                if (!slide.running && root.progress === 0 && !root.shown && !root.keepChild)
                    root.built = false;
            }
        }
    }
    onShownChanged: {
        if (root.shown)
            root.built = true;
    }

    Loader {
        id: loader
        objectName: "slideContent"
        active: root.built
        sourceComponent: root.content
        width: root.vertical ? root.width : implicitWidth
        height: root.vertical ? implicitHeight : root.height
        readonly property real hidden: 1.1 * (1 - root.progress)
        x: root.direction === SlidePanel.Left ? -loader.hidden * loader.width : root.direction === SlidePanel.Right ? loader.hidden * loader.width : 0
        y: root.direction === SlidePanel.Top ? -loader.hidden * loader.height : root.direction === SlidePanel.Bottom ? loader.hidden * loader.height : 0
    }
}
