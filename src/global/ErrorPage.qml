import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Router

// Shown for a route name missing from the route table.
Page {
    id: page
    objectName: "errorPage"

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                text: "\u2190"
                onClicked: Router.pop(undefined)
            }
            Label {
                objectName: "errorTitle"
                text: "404"
                font.pixelSize: 20
                Layout.fillWidth: true
            }
        }
    }

    Label {
        objectName: "errorText"
        anchors.centerIn: parent
        text: qsTr("error_pageIsLost")
    }
}
