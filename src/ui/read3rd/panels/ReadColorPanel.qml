pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Read3rdPanels

// Picks one colour attribute of the shown theme; every pick is written and saved at once.
Item {
    id: root

    property QtObject logic: null
    signal closed()

    implicitWidth: 760
    implicitHeight: 480

    ReaderPanelsLogic {
        id: ctl
        reader: root.logic
    }

    PanelCard {
        colors: ctl.colors
        anchors.fill: parent
        title: qsTr("theme_attr_" + ctl.attribute)
        showClose: true
        contentHeight: root.height - 72
        onBackClicked: ctl.back()
        onCloseClicked: {
            ctl.home();
            root.closed();
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: AppTheme.spacing
            ColorPicker {
                objectName: "colorPicker"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: ctl.colorAimed
                color: ctl.pickerColor
                initialIndex: ctl.colorTabIndex
                onPicked: c => ctl.pickColor(c)
                onTabTapped: i => ctl.colorTabIndex = i
            }
            Item {
                visible: !ctl.colorAimed
                Layout.fillHeight: true
            }
            Button {
                objectName: "cleanColor"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: qsTr("common_clean")
                onClicked: ctl.cleanColor()
            }
        }
    }
}
