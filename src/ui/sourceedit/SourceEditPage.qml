pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.SourceEdit

// The book-source editor: six tabs of fields over the edited source, Save in the app bar.
Page {
    id: root
    objectName: "sourceEditPage"

    required property SourceEditLogic controller

    background: Rectangle {
        color: AppTheme.background
    }

    function nextTab(step: int) {
        tabs.currentIndex = (tabs.currentIndex + step + tabs.count) % tabs.count;
    }

    Shortcut {
        sequence: "Ctrl+S"
        onActivated: root.controller.saveAction()
    }
    Shortcut {
        sequence: "Ctrl+Tab"
        onActivated: root.nextTab(1)
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Backtab"]
        onActivated: root.nextTab(-1)
    }
    Shortcut {
        sequence: "Esc"
        onActivated: root.controller.back()
    }

    Connections {
        target: root.controller
        function onAskSave() {
            askDialog.open();
        }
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
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: root.controller.back()
            }
            Label {
                objectName: "title"
                text: root.controller.title
                elide: Text.ElideRight
                font.pixelSize: AppTheme.fontSubtitle
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "saveButton"
                text: qsTr("common_save")
                onClicked: root.controller.saveAction()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "tabs"
            Layout.fillWidth: true
            Repeater {
                model: root.controller.tabs
                TabButton {
                    required property var modelData
                    required property int index
                    text: qsTr(modelData.title)
                    width: implicitWidth
                    font.pixelSize: AppTheme.fontSmall
                    font.bold: tabs.currentIndex === index
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            Repeater {
                model: root.controller.tabs
                ScrollView {
                    id: tabView
                    required property var modelData
                    contentWidth: availableWidth
                    clip: true
                    ColumnLayout {
                        width: tabView.availableWidth
                        spacing: 6
                        Repeater {
                            model: tabView.modelData.fields
                            SourceField {
                                controller: root.controller
                                Layout.fillWidth: true
                                Layout.leftMargin: AppTheme.spacingLarge
                                Layout.rightMargin: AppTheme.spacingLarge
                            }
                        }
                        Item {
                            implicitHeight: 100
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: askDialog
        objectName: "askSaveDialog"
        modal: true
        Overlay.modal: Scrim {
        }
        anchors.centerIn: Overlay.overlay
        width: Math.min(root.width - 40, 420)
        title: qsTr("common_prompt")
        background: Rectangle {
            color: AppTheme.surface
            radius: 8
            border.color: AppTheme.outlineVariant
        }
        Label {
            wrapMode: Text.Wrap
            text: qsTr("source_editor_other_askSave")
        }
        footer: DialogButtonBox {
            background: null
            Button {
                objectName: "askCancel"
                text: qsTr("common_cancel")
                flat: true
                background: Rectangle {
                    color: AppTheme.secondary
                    opacity: 0.3
                    radius: 4
                }
                onClicked: {
                    askDialog.close();
                    root.controller.discardAndLeave();
                }
            }
            Button {
                objectName: "askSave"
                text: qsTr("common_save")
                flat: true
                onClicked: {
                    askDialog.close();
                    root.controller.saveAndLeave();
                }
            }
        }
    }
}
