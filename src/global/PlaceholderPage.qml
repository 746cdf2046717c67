import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Router
import Reader.Shared

// Stands for a page whose screen is not built yet: shows its route name, with a way back.
Page {
    id: page
    property string routeName
    objectName: "placeholder:" + page.routeName

    background: Rectangle {
        color: AppTheme.background
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                contentItem: Icon {
                    name: "arrow_back"
                }
                Accessible.name: qsTr("common_back")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: Router.pop(undefined)
            }
            Label {
                text: page.routeName
                font.pixelSize: AppTheme.fontTitle
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    Label {
        anchors.centerIn: parent
        text: page.routeName
        font.pixelSize: AppTheme.fontHeadlineLarge
        opacity: 0.7
    }
}
