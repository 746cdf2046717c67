import QtQuick

// A stand-in for the small auto-reading panel: a strip along the bottom edge.
Rectangle {
    id: root
    objectName: "testAutoPanel"
    property QtObject logic: null
    signal closed()
    implicitHeight: 48
    color: "#3366cc"
}
