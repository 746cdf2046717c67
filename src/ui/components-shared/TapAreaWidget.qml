pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared

// The tap-zone editor: nine zones over a dark mask, each naming its action; a click on a zone
// offers the eight actions. A click on the mask outside the zones closes the editor.
Rectangle {
    id: root

    readonly property TapAreaLogic logic: TapAreaLogic {
    }

    signal closeRequested

    color: AppTheme.overlayPanel
    focus: true
    Keys.onEscapePressed: root.closeRequested()

    TapHandler {
        onTapped: root.closeRequested()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 2

        Item {
            objectName: "topBand"
            Layout.fillWidth: true
            Layout.preferredHeight: root.logic.marginTop + 40
            RowLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                Label {
                    text: qsTr("pref_tapArea_label")
                    color: "white"
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: "tapAreaClose"
                    contentItem: Icon {
                        name: "close"
                    }
                    Accessible.name: qsTr("common_close")
                    Material.foreground: "white"
                    onClicked: root.closeRequested()
                }
            }
        }
        GridLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            columns: 3
            rowSpacing: 2
            columnSpacing: 2
            Repeater {
                model: 9
                delegate: Button {
                    id: zone
                    required property int index
                    objectName: "zone" + zone.index
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 1
                    topInset: 0
                    bottomInset: 0
                    flat: true
                    text: root.logic.labels[zone.index]
                    Material.foreground: "white"
                    background: Rectangle {
                        color: zone.hovered || zone.visualFocus ? AppTheme.overlayZoneHover : AppTheme.overlayZone
                        border.width: zone.visualFocus ? 1 : 0
                        border.color: "white"
                    }
                    onClicked: chooser.openFor(zone.index)
                }
            }
        }
        Item {
            objectName: "bottomBand"
            Layout.fillWidth: true
            Layout.preferredHeight: root.logic.marginBottom + 40
        }
    }

    Dialog {
        id: chooser
        objectName: "actionChooser"
        property int zone: -1
        function openFor(zone: int) {
            chooser.zone = zone;
            chooser.open();
        }
        title: "选择操作"
        onClosed: root.forceActiveFocus()
        modal: true
        Overlay.modal: Scrim {
        }
        anchors.centerIn: Overlay.overlay
        padding: 0
        background: Rectangle {
            color: AppTheme.surface
            radius: 16
            border.color: AppTheme.outlineVariant
        }
        ListView {
            implicitWidth: 200
            implicitHeight: 320
            interactive: false
            model: root.logic.actionLabels
            keyNavigationEnabled: true
            focus: true
            delegate: ItemDelegate {
                id: choice
                required property int index
                required property string modelData
                objectName: "action" + choice.index
                width: 200
                height: 40
                text: choice.modelData
                highlighted: root.logic.actions[chooser.zone] === choice.index
                onClicked: {
                    root.logic.choose(chooser.zone, choice.index);
                    chooser.close();
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: AppTheme.outlineVariant
                }
            }
        }
    }
}
