import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Shown for a route name missing from the route table.
Page {
    id: page
    objectName: "errorPage"

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                text: "\u2190"
                onClicked: page.StackView.view ? page.StackView.view.pop() : undefined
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
