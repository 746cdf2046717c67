import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Router
import Reader.Shared

// Shown for a route name missing from the route table.
Page {
    id: page
    objectName: "errorPage"

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                contentItem: Icon {
                    name: "arrow_back"
                }
                Accessible.name: qsTr("common_back")
                onClicked: Router.pop(undefined)
            }
            Label {
                objectName: "errorTitle"
                text: "404"
                font.pixelSize: AppTheme.fontTitle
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
