pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Discovery

// The categories of the shown discovery as tabs, the chip panel and the chosen category's books.
Item {
    id: root

    required property ChildrenLogic controller

    // New tabs leave the bar's current tab where the rebuild put it: back to the chosen one once
    // the tabs are made.
    Timer {
        id: reselect
        interval: 0
        onTriggered: tabs.setCurrentIndex(root.controller.index)
    }
    Connections {
        target: root.controller
        function onTitlesChanged() {
            reselect.restart();
        }
    }

    ToolBar {
        id: bar
        objectName: "categoryBar"
        width: parent.width
        Material.background: AppTheme.appBarColor
        Material.foreground: AppTheme.onSurface
        RowLayout {
            anchors.fill: parent
            TabBar {
                id: tabs
                objectName: "categoryTabs"
                Layout.fillWidth: true
                Material.background: "transparent"
                currentIndex: root.controller.index
                Repeater {
                    model: root.controller.titles
                    TabButton {
                        required property string modelData
                        required property int index
                        width: implicitWidth
                        text: modelData
                        font.pixelSize: AppTheme.fontBodyLarge
                        font.bold: index === root.controller.index
                        onClicked: root.controller.tabTo(index)
                    }
                }
            }
            ToolButton {
                objectName: "expandAllButton"
                contentItem: Icon {
                    name: root.controller.panelOpen ? "expand_less" : "expand_more"
                }
                Accessible.name: qsTr("semantic_expandAll")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: root.controller.togglePanel()
            }
        }
    }

    Item {
        objectName: "booksArea"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true

        ChildBooksView {
            anchors.fill: parent
            controller: root.controller.books
        }

        Rectangle {
            id: panel
            objectName: "categoryPanel"
            width: parent.width
            height: Math.min(flow.implicitHeight + 32, root.Window.height * 0.6)
            y: root.controller.panelOpen ? 0 : -root.Window.height
            visible: y > -height
            color: AppTheme.surface
            Behavior on y  {
                NumberAnimation {
                    duration: 300
                }
            }
            Flickable {
                anchors.fill: parent
                anchors.margins: AppTheme.spacingLarge
                contentHeight: flow.implicitHeight
                clip: true
                Flow {
                    id: flow
                    width: parent.width
                    spacing: AppTheme.spacing
                    Repeater {
                        model: root.controller.titles
                        Button {
                            required property string modelData
                            required property int index
                            objectName: "chip" + index
                            text: modelData
                            flat: index !== root.controller.index
                            highlighted: index === root.controller.index
                            onClicked: root.controller.changeTo(index)
                        }
                    }
                }
            }
        }
    }

    Component.onCompleted: root.controller.ready()
}
