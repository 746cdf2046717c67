pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Read3rdPanels

// Picks one colour attribute of the shown theme; every pick is written and saved at once.
Item {
    id: root

    required property ReaderPanelsLogic panels
    signal closed

    implicitWidth: 760
    implicitHeight: 480

    PanelCard {
        colors: root.panels.colors
        anchors.fill: parent
        title: qsTr("theme_attr_" + root.panels.attribute)
        showClose: true
        contentHeight: root.height - 72
        onBackClicked: root.panels.back()
        onCloseClicked: {
            root.panels.home();
            root.closed();
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: AppTheme.spacing
            ColorPicker {
                objectName: "colorPicker"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: root.panels.colorAimed
                color: root.panels.pickerColor
                initialIndex: root.panels.colorTabIndex
                onPicked: c => root.panels.pickColor(c)
                onTabTapped: i => root.panels.colorTabIndex = i
            }
            Item {
                visible: !root.panels.colorAimed
                Layout.fillHeight: true
            }
            Button {
                objectName: "cleanColor"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: qsTr("common_clean")
                onClicked: root.panels.cleanColor()
            }
        }
    }
}
