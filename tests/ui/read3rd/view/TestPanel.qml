import QtQuick

// A stand-in reader panel: takes the controller and can close itself.
Rectangle {
    id: root
    objectName: "testPanel"
    property QtObject logic: null
    signal closed()
    implicitHeight: 120
    color: "#3366cc"
}
