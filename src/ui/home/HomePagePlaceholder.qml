import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Router

// A page of the home shell whose screen is not here yet: its name in the middle. The personal
// page already leads to the book sources, the reading settings and backup and sync.
Item {
    id: root

    property string pageKey: ""

    Column {
        anchors.centerIn: parent
        spacing: 16
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr(root.pageKey)
            opacity: 0.5
            color: AppTheme.onBackground
            font.pixelSize: 18
        }
        Button {
            objectName: "mineSourceButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.pageKey === "home_mine"
            text: qsTr("home_source")
            onClicked: Router.pushNamed("/source", {})
        }
        Button {
            objectName: "mineBackupButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.pageKey === "home_mine"
            text: qsTr("backup_title")
            onClicked: Router.pushNamed("/mine/backup", {})
        }
        Button {
            objectName: "mineReadSettingButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.pageKey === "home_mine"
            text: qsTr("mine_main_read")
            onClicked: Router.pushNamed("/mine/read_setting", {})
        }
    }
}
