pragma ComponentBehavior: Bound
import QtQuick
import Reader.Read3rdView

// The head or foot status bar: a left and a right slot chosen in the preferences. A page passes
// its own chapter and progress; the scroll-mode frame follows the controller's.
Item {
    id: root

    required property ReaderScreen screen
    property bool isFoot: false
    property bool isScroll: false
    // Undefined: follow the controller.
    property var chapter: undefined
    property var progress: undefined

    readonly property var bar: !root.screen ? undefined : root.isFoot ? root.screen.footBar : root.screen.headBar
    readonly property bool empty: !root.bar || root.bar.empty
    readonly property var padding: root.bar ? root.bar.padding : [0, 0, 0, 0]
    readonly property real barHeight: root.bar ? root.bar.height : 0
    readonly property real padLeft: root.isScroll ? root.padding[0] : 0
    readonly property real padRight: root.isScroll ? root.padding[2] : 0
    readonly property real slotWidth: Math.max(0, (root.width - 16 - root.padding[0] - root.padding[2]) / 2)
    readonly property string leftStatus: !root.screen ? "none" : root.isFoot ? root.screen.statusFootLeft : root.screen.statusHeadLeft
    readonly property string rightStatus: !root.screen ? "none" : root.isFoot ? root.screen.statusFootRight : root.screen.statusHeadRight
    // A reader colour, not a theme role: the page text's colour until the reader theme gives one.
    readonly property color textColor: root.screen && root.screen.textColor.a > 0 ? root.screen.textColor : "#424242"

    implicitHeight: root.barHeight + root.padding[1] + root.padding[3]

    Item {
        visible: !root.empty
        x: root.padLeft
        y: root.padding[1]
        width: root.width - root.padLeft - root.padRight
        height: root.barHeight
        Slot {
            objectName: "statusLeft"
            status: root.leftStatus
            anchors.left: parent.left
            // Close under the text for the foot bar, close above it for the head bar.
            y: root.isFoot ? 0 : parent.height - height
        }
        Slot {
            objectName: "statusRight"
            status: root.rightStatus
            anchors.right: parent.right
            y: root.isFoot ? 0 : parent.height - height
        }
    }

    component Slot: BookStatusWidget {
        bookName: root.screen ? root.screen.bookName : ""
        chapter: root.chapter !== undefined ? root.chapter : (root.screen ? root.screen.chapterTitle : "")
        progress: root.progress !== undefined ? root.progress : (root.screen ? root.screen.progressText : "")
        clock: root.screen ? root.screen.clockText : ""
        battery: root.screen ? root.screen.batteryLevel : 0
        showBatteryValue: root.screen ? root.screen.showBatteryValue : false
        color: root.textColor
        maxWidth: root.slotWidth
    }
}
