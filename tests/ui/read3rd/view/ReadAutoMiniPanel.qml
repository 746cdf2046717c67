import QtQuick
import Reader.Read3rdPanels

// A stand-in for the small auto-reading panel: a strip along the bottom edge.
Rectangle {
    id: root
    objectName: "testAutoPanel"
    required property ReaderPanelsLogic panels
    signal closed
    implicitHeight: 48
    color: "#3366cc"
}
