pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Sources

// The source groups as chips, for a filter (choose), a move target (move) or a search (searchChoose).
Pane {
    id: root

    required property SourceGroupLogic logic
    property bool embed: false
    readonly property bool moving: root.logic.type === GroupPageType.Move

    padding: AppTheme.spacing
    Material.foreground: AppTheme.onSurface
    background: Rectangle {
        color: AppTheme.surface
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        RTextField {
            objectName: "groupFilter"
            Layout.fillWidth: true
            hint: qsTr("source_groupFilterHint")
            onEdited: text => root.logic.setKeyword(text)
            onCleared: root.logic.setKeyword("")
        }
        Label {
            visible: !root.embed
            text: qsTr("source_groupTips")
            color: AppTheme.onSurfaceVariant
            font.pixelSize: AppTheme.fontLabel
        }
        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: chips.implicitHeight
            clip: true
            ScrollBar.vertical: ScrollBar {
            }

            Flow {
                id: chips
                width: flick.width
                spacing: AppTheme.spacing
                Repeater {
                    model: root.moving ? [...root.logic.groups, ""] : root.logic.groups
                    delegate: Rectangle {
                        id: chip
                        required property string modelData
                        readonly property bool selected: root.logic.selection.length >= 0 && root.logic.isSelected(chip.modelData)
                        readonly property bool editing: root.logic.editing === chip.modelData
                        objectName: "chip:" + chip.modelData
                        radius: 8
                        height: 32
                        width: chip.editing ? editor.width + 16 : chipLabel.implicitWidth + 24
                        color: chip.selected ? AppTheme.primaryContainer : AppTheme.surfaceVariant
                        border.color: chipHover.hovered ? AppTheme.primary : "transparent"

                        HoverHandler {
                            id: chipHover
                        }
                        TapHandler {
                            enabled: !chip.editing
                            onTapped: root.logic.onTapGroup(chip.modelData)
                            onLongPressed: if (root.moving)
                                root.logic.edit(chip.modelData)
                        }
                        TapHandler {
                            enabled: root.moving && !chip.editing
                            acceptedButtons: Qt.RightButton
                            onTapped: root.logic.edit(chip.modelData)
                        }
                        Label {
                            id: chipLabel
                            visible: !chip.editing
                            anchors.centerIn: parent
                            text: chip.modelData === root.logic.ungrouped ? qsTr("source_ungrouped") : chip.modelData.length === 0 ? " + " : chip.modelData
                            color: chip.selected ? AppTheme.onPrimaryContainer : AppTheme.onSurfaceVariant
                        }
                        TextField {
                            id: editor
                            objectName: "chipEditor"
                            visible: chip.editing
                            anchors.centerIn: parent
                            width: Math.max(60, metrics.advanceWidth + 32)
                            height: 30
                            font.pixelSize: AppTheme.fontBody
                            text: chip.modelData === root.logic.ungrouped ? "" : chip.modelData
                            onVisibleChanged: if (visible)
                                forceActiveFocus()
                            onTextEdited: root.logic.editText = text
                            onAccepted: root.logic.rename(chip.modelData, text)
                            Keys.onEscapePressed: root.logic.rename(chip.modelData, chip.modelData)
                            TextMetrics {
                                id: metrics
                                font.pixelSize: AppTheme.fontBody
                                text: root.logic.editText
                            }
                        }
                    }
                }
            }
        }
        Flow {
            objectName: "groupButtons"
            Layout.fillWidth: true
            spacing: AppTheme.spacingSmall
            Button {
                visible: root.logic.type === GroupPageType.Choose
                flat: true
                text: qsTr("source_allGroup")
                onClicked: root.logic.allGroups()
            }
            Button {
                visible: !root.moving
                flat: true
                text: (root.logic.selection.length < root.logic.groups.length ? qsTr("source_select") : qsTr("source_deselect")) + (root.logic.selection.length > 0 ? " (" + root.logic.selection.length + ")" : "")
                onClicked: root.logic.toggleSelectAll()
            }
            Button {
                visible: root.logic.type === GroupPageType.Choose
                flat: true
                enabled: root.logic.selection.length > 0
                text: qsTr("common_delete")
                onClicked: root.logic.removeSelection()
            }
            Button {
                objectName: "groupCommit"
                visible: !root.moving
                flat: true
                text: qsTr("common_commit")
                onClicked: root.logic.commitSelection()
            }
            Button {
                visible: !root.moving
                flat: true
                text: qsTr("common_exit")
                onClicked: root.logic.exit()
            }
            Button {
                visible: root.moving
                flat: true
                text: qsTr("common_add")
                onClicked: root.logic.addGroup()
            }
            Button {
                visible: root.moving
                flat: true
                text: qsTr("shelf_moveOut")
                onClicked: root.logic.moveOut()
            }
        }
    }
}
