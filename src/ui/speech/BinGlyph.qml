pragma ComponentBehavior: Bound
import QtQuick

// An outlined bin (lid, handle and body with two ribs), drawn in `color`.
Canvas {
    id: root
    property color color: "black"
    implicitWidth: 20
    implicitHeight: 20
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d");
        const w = width, h = height;
        ctx.reset();
        ctx.strokeStyle = root.color;
        ctx.lineWidth = Math.max(1.2, w / 14);
        ctx.lineJoin = "round";
        ctx.beginPath();
        ctx.moveTo(w * 0.15, h * 0.25);
        ctx.lineTo(w * 0.85, h * 0.25);
        ctx.moveTo(w * 0.38, h * 0.25);
        ctx.lineTo(w * 0.38, h * 0.12);
        ctx.lineTo(w * 0.62, h * 0.12);
        ctx.lineTo(w * 0.62, h * 0.25);
        ctx.moveTo(w * 0.24, h * 0.25);
        ctx.lineTo(w * 0.29, h * 0.9);
        ctx.lineTo(w * 0.71, h * 0.9);
        ctx.lineTo(w * 0.76, h * 0.25);
        ctx.moveTo(w * 0.43, h * 0.4);
        ctx.lineTo(w * 0.43, h * 0.76);
        ctx.moveTo(w * 0.57, h * 0.4);
        ctx.lineTo(w * 0.57, h * 0.76);
        ctx.stroke();
    }
}
