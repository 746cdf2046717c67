pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Router
import Reader.Shared
import Reader.Speech

// The read-aloud screen: the player, the speaking roles and the chapter list as three tabs
// that change only by a tap or by code. Back on another tab returns to the player.
Page {
    id: root
    objectName: "ttsView"

    required property TtsLogic controller
    property string routeName: ""
    property int routeId: 0

    background: Rectangle {
        color: AppTheme.background
    }
    focus: true

    Keys.onPressed: event => {
        const back = event.key === Qt.Key_Escape || event.key === Qt.Key_Back || (event.key === Qt.Key_Backspace && event.modifiers === Qt.NoModifier);
        if (back && root.controller.back())
            event.accepted = true;
    }

    header: ToolBar {
        Material.background: AppTheme.appBarColor
        Material.foreground: AppTheme.onSurface
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                contentItem: Icon {
                    name: "arrow_back"
                    font.pixelSize: AppTheme.icon
                }
                font.pixelSize: AppTheme.fontTitle
                Accessible.name: qsTr("semantic_back")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: {
                    if (!root.controller.back())
                        Router.pop(undefined);
                }
            }
            TabBar {
                id: tabs
                objectName: "ttsTabs"
                // Centred; on a narrow window it narrows and scrolls instead of covering the back button.
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.maximumWidth: contentWidth
                clip: true
                currentIndex: root.controller.tab
                // Each tab draws its own mark: the bar's sliding one lags behind a resize.
                Material.accent: "transparent"
                background: Item {
                }
                Repeater {
                    model: ["tts_playing", "tts_role_multi", "read_chapters"]
                    delegate: TabButton {
                        id: tab
                        required property string modelData
                        required property int index
                        objectName: "ttsTab" + tab.index
                        text: qsTr(tab.modelData)
                        // Narrow windows: tighter tabs, so that every one stays in view.
                        width: root.width < 600 ? tab.implicitWidth : Math.max(tab.implicitWidth + 16, 96)
                        padding: root.width < 600 ? 6 : 12
                        font.bold: root.controller.tab === tab.index
                        Material.accent: AppTheme.accent
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 2
                            color: AppTheme.accent
                            visible: root.controller.tab === tab.index
                        }
                        onClicked: root.controller.onTapTab(tab.index)
                    }
                }
            }
            Item {
                Layout.preferredWidth: root.width < 600 ? 0 : 48
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: root.controller.tab

        TtsPlayerView {
            controller: root.controller
        }
        TtsRoleView {
            logic: root.controller.roles
        }
        TocWidget {
            objectName: "ttsToc"
            logic: root.controller.toc
            backgroundColor: AppTheme.background
        }
    }

    Component.onCompleted: root.forceActiveFocus()
}
