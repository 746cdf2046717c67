pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Mine

// The app's icon, version and build, and the maker's pages about it.
Page {
    id: root

    required property AboutLogic controller
    property string routeName: ""
    property int routeId: 0

    objectName: "aboutPage"
    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr("mine_main_about")
    }

    Flickable {
        id: scroll
        readonly property real availableWidth: scroll.width
        anchors.fill: parent
        contentHeight: scrollColumn.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
        }
        ColumnLayout {
            id: scrollColumn
            width: Math.min(scroll.availableWidth, 600)
            x: (scroll.availableWidth - width) / 2
            spacing: AppTheme.spacing
            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: AppTheme.spacingXLarge
                Layout.preferredWidth: 120
                Layout.preferredHeight: 120
                source: "qrc:/assets/image/tray_icon.png"
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: 240
                sourceSize.height: 240
            }
            Label {
                objectName: "versionLine"
                Layout.alignment: Qt.AlignHCenter
                text: root.controller.version + "(" + root.controller.buildNumber + ")"
                color: AppTheme.onSurface
            }
            Repeater {
                model: [{
                        "key": "introduction",
                        "title": "mine_about_introduction"
                    }, {
                        "key": "plan",
                        "title": "mine_about_plan"
                    }, {
                        "key": "changelog",
                        "title": "mine_about_changelog"
                    }, {
                        "key": "guideline",
                        "title": "mine_about_guideline"
                    }, {
                        "key": "openSource",
                        "title": "mine_about_openSource"
                    }, {
                        "key": "privacy",
                        "title": "mine_about_privacy"
                    }]
                delegate: SettingRow {
                    id: row
                    required property var modelData
                    objectName: "about_" + row.modelData.key
                    title: qsTr(row.modelData.title)
                    clickable: true
                    chevron: true
                    onClicked: row.modelData.key === "changelog" ? root.controller.openChangeLog() : root.controller.openPage(row.modelData.key)
                }
            }
        }
    }
}
