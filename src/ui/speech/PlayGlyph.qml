pragma ComponentBehavior: Bound
import QtQuick

// A play triangle, or two pause bars while playing, drawn in `color`.
Item {
    id: root
    property bool playing: false
    property color color: "black"
    implicitWidth: 18
    implicitHeight: 18

    Row {
        anchors.centerIn: parent
        spacing: root.width * 0.2
        visible: root.playing
        Repeater {
            model: 2
            Rectangle {
                width: root.width * 0.25
                height: root.height * 0.8
                color: root.color
            }
        }
    }
    Canvas {
        id: triangle
        anchors.fill: parent
        visible: !root.playing
        property color fill: root.color
        onFillChanged: requestPaint()
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            ctx.fillStyle = triangle.fill;
            ctx.beginPath();
            ctx.moveTo(width * 0.2, height * 0.1);
            ctx.lineTo(width * 0.9, height * 0.5);
            ctx.lineTo(width * 0.2, height * 0.9);
            ctx.closePath();
            ctx.fill();
        }
    }
}
