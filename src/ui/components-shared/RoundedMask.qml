import QtQuick

// A layer effect that rounds the corners of its item: `layer.effect: RoundedMask { radius: 5 }`.
// Turn the layer on only where shaders run (not under the software renderer).
ShaderEffect {
    property var source
    property real radius: 5
    readonly property size itemSize: Qt.size(width, height)

    fragmentShader: "qrc:/qt/qml/Reader/Shared/shaders/roundedmask.frag.qsb"
}
