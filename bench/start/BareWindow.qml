import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The size the app's window first opens at.
ApplicationWindow {
    width: 375
    height: 667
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
