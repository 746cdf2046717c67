pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared

// Groups of choice chips with reset, cancel and confirm; the choices live in the model.
Pane {
    id: root

    required property FilterModel model

    padding: AppTheme.spacing
    implicitHeight: Math.min(groups.implicitHeight + buttons.implicitHeight + 8 + 2 * root.padding, (root.Window.height > 0 ? root.Window.height : 800) * 0.6)
    background: Rectangle {
        color: AppTheme.surface
        border.color: AppTheme.outlineVariant
    }

    Item {
        anchors.fill: parent

        Flickable {
            id: flick
            objectName: "filterGroups"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: buttons.top
            anchors.bottomMargin: AppTheme.spacing
            contentHeight: groups.implicitHeight
            clip: true
            ScrollBar.vertical: ScrollBar {
            }

            Column {
                id: groups
                width: flick.width
                spacing: AppTheme.spacing
                Repeater {
                    model: root.model
                    delegate: Column {
                        id: group
                        required property int index
                        required property string title
                        required property var chips
                        width: groups.width
                        spacing: AppTheme.spacingSmall
                        Label {
                            text: group.title
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.onSurfaceVariant
                        }
                        Flow {
                            width: parent.width
                            spacing: AppTheme.spacing
                            Repeater {
                                model: group.chips
                                delegate: Button {
                                    id: chip
                                    required property var modelData
                                    objectName: "chip_" + chip.modelData.value
                                    text: chip.modelData.label
                                    font.pixelSize: AppTheme.fontBodyLarge
                                    checkable: false
                                    highlighted: chip.modelData.selected
                                    flat: !chip.modelData.selected
                                    Material.background: chip.modelData.selected ? AppTheme.primary : AppTheme.secondaryContainer
                                    topInset: 0
                                    bottomInset: 0
                                    implicitHeight: 32
                                    onClicked: root.model.choose(group.index, chip.modelData.value)
                                }
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            id: buttons
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: AppTheme.spacingLarge
            Button {
                objectName: "filterReset"
                flat: true
                text: qsTr("common_reset")
                Material.foreground: AppTheme.tertiary
                onClicked: root.model.reset()
            }
            Button {
                objectName: "filterCancel"
                flat: true
                text: qsTr("common_cancel")
                Material.foreground: AppTheme.secondary
                onClicked: root.model.cancel()
            }
            Button {
                objectName: "filterConfirm"
                flat: true
                text: qsTr("common_confirm")
                onClicked: root.model.confirm()
            }
        }
    }
    Keys.onEscapePressed: root.model.cancel()
}
