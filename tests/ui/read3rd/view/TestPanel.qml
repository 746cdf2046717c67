import QtQuick
import Reader.Read3rdPanels

// A stand-in reader panel: takes the panels controller and can close itself.
Rectangle {
    id: root
    objectName: "testPanel"
    required property ReaderPanelsLogic panels
    signal closed
    implicitHeight: 120
    color: "#3366cc"
}
