import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    width: 1280
    height: 800
    visible: true
    title: "bare"

    header: ToolBar {
        Label {
            anchors.centerIn: parent
            text: "Bookshelf"
        }
    }

    Label {
        anchors.centerIn: parent
        text: "bare window"
    }
}
