pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Read3rdPanels

// The attributes of the shown theme on three tabs (basic, light, dark), section by section,
// each row with the control its kind of value needs.
Item {
    id: root

    required property ReaderPanelsLogic panels

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingSmall

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 32
            TabBar {
                id: tabs
                objectName: "attrTabs"
                currentIndex: root.panels.attrTabIndex
                background: Item {
                }
                Repeater {
                    model: ["theme_edit_basic", "theme_edit_light", "theme_edit_dark"]
                    delegate: TabButton {
                        id: tab
                        required property string modelData
                        required property int index
                        text: qsTr(tab.modelData)
                        font.pixelSize: AppTheme.fontSmall
                        font.bold: tabs.currentIndex === tab.index
                        width: implicitWidth + 16
                        onClicked: root.panels.attrTabIndex = tab.index
                    }
                }
            }
            CheckBox {
                objectName: "attrBookTheme"
                text: qsTr("theme_more_exclusive")
                font.pixelSize: AppTheme.fontSmall
                checked: root.panels.bookTheme
                onClicked: root.panels.toggleBookTheme()
            }
        }

        ThemeAttributeList {
            id: list
            objectName: "attrList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            panels: root.panels
        }
    }
}
