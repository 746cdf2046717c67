import QtQuick
import Reader.Shared

// One slot of a status bar: nothing, the chapter title, the book name, the progress, or the
// clock with the battery.
Item {
    id: root

    // The slot's content by name ("chapter") or by its stored index.
    property var status: "none"
    readonly property string kind: {
        const names = ["none", "chapter", "book", "progress", "system"];
        const n = Number(root.status);
        return isNaN(n) ? String(root.status) : (names[n] || "none");
    }
    property string bookName: ""
    property string chapter: ""
    property string progress: ""
    property string clock: ""
    property real battery: 0
    property bool showBatteryValue: false
    property color color: "black"
    property real maxWidth: 10000

    implicitHeight: 14
    implicitWidth: root.kind === "system" ? system.implicitWidth : root.kind === "none" ? 0 : Math.min(label.implicitWidth, root.maxWidth)

    Text {
        id: label
        objectName: "statusText"
        visible: root.kind === "chapter" || root.kind === "book" || root.kind === "progress"
        width: Math.min(implicitWidth, root.maxWidth)
        text: root.kind === "chapter" ? root.chapter : root.kind === "book" ? root.bookName : root.kind === "progress" ? root.progress : ""
        color: root.color
        font.pixelSize: AppTheme.fontLabelSmall
        elide: root.kind === "progress" ? Text.ElideNone : Text.ElideRight
        maximumLineCount: 1
    }

    Row {
        id: system
        visible: root.kind === "system"
        spacing: AppTheme.spacingSmall
        Text {
            objectName: "clockText"
            text: root.clock
            color: root.color
            font.pixelSize: AppTheme.fontLabelSmall
            anchors.verticalCenter: parent.verticalCenter
        }
        // A battery glyph filled by the level.
        Item {
            width: 23.3
            height: 10
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                width: parent.width - 2
                height: parent.height
                radius: 2
                color: "transparent"
                border.color: root.color
                border.width: 1
                Rectangle {
                    x: 2
                    y: 2
                    height: parent.height - 4
                    width: Math.max(0, (parent.width - 4) * Math.min(1, Math.max(0, root.battery)))
                    color: root.color
                }
            }
            Rectangle {
                x: parent.width - 2
                y: 3
                width: 2
                height: 4
                color: root.color
            }
        }
        Text {
            objectName: "batteryValue"
            visible: root.showBatteryValue
            width: 20
            text: Math.trunc(root.battery * 100)
            color: root.color
            font.pixelSize: AppTheme.fontLabelSmall
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
