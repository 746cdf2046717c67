pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Speech

// The roles tab: the role rules of the book being read aloud and of every book, filtered by a
// keyword, each with its speaker, scope, pattern and switch; a click picks the rule's speaker on
// the voices page, its menu opens the editor or deletes it; the add button opens the editor on a
// new rule.
Item {
    id: root
    objectName: "ttsRoles"

    required property TtsRoleLogic logic

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingLarge
            Layout.rightMargin: AppTheme.spacingLarge
            Layout.topMargin: AppTheme.spacingSmall
            Layout.bottomMargin: AppTheme.spacingSmall
            spacing: AppTheme.spacing
            RTextField {
                objectName: "ttsRoleFilter"
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                hint: qsTr("tts_role_searchHint")
                text: root.logic.filterText
                onEdited: value => root.logic.filterText = value
                onCleared: root.logic.filterText = ""
            }
            ImportMenu {
                objectName: "ttsRoleImport"
                preview: root.logic.importer
            }
            Button {
                objectName: "ttsRoleExport"
                flat: true
                text: qsTr("common_export")
                font.pixelSize: AppTheme.fontSmall
                onClicked: root.logic.exportRules()
            }
            Button {
                objectName: "ttsRoleAdd"
                flat: true
                text: qsTr("common_add")
                onClicked: root.logic.addRule()
            }
        }

        GridView {
            id: grid
            objectName: "ttsRoleList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.logic.model
            readonly property int columns: Math.max(1, Math.floor(width / 360))
            cellWidth: width / columns
            cellHeight: 62
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
            }

            delegate: ItemDelegate {
                id: tile
                required property int index
                required property string name
                required property string speaker
                required property string scope
                required property string regex
                required property bool activate
                width: grid.cellWidth
                height: grid.cellHeight
                leftPadding: AppTheme.spacingLarge
                rightPadding: AppTheme.spacingSmall
                contentItem: RowLayout {
                    spacing: 6
                    // Long patterns must not widen the texts' column past the tile.
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        spacing: 2
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            // The layout takes the text's own width, capped; a width bound to
                            // implicitWidth froze at the empty text's width and hid the name.
                            Label {
                                objectName: "ttsRoleName" + tile.index
                                text: tile.name
                                elide: Text.ElideRight
                                Layout.maximumWidth: tile.width * 0.4
                                color: AppTheme.onSurface
                            }
                            Label {
                                text: tile.speaker
                                font.pixelSize: AppTheme.fontSmall
                                color: AppTheme.secondary
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                            }
                            TagWidget {
                                text: tile.scope
                                fontSize: 10
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            text: "规则: " + tile.regex
                            font.pixelSize: AppTheme.fontLabelSmall
                            elide: Text.ElideRight
                            color: AppTheme.onSurfaceVariant
                        }
                    }
                    Switch {
                        objectName: "ttsRoleSwitch" + tile.index
                        scale: 0.75
                        checked: tile.activate
                        onToggled: root.logic.toggle(tile.index, checked)
                    }
                    ToolButton {
                        contentItem: Icon {
                            name: "more_vert"
                        }
                        Accessible.name: qsTr("common_moreMenu")
                        ToolTip.visible: hovered
                        ToolTip.text: Accessible.name
                        onClicked: menu.popup(this, 0, height)
                    }
                }
                onClicked: root.logic.chooseSpeaker(tile.index)
                Menu {
                    id: menu
                    MenuItem {
                        text: qsTr("common_edit")
                        onTriggered: root.logic.editRule(tile.index)
                    }
                    MenuItem {
                        text: qsTr("common_delete")
                        onTriggered: root.logic.remove(tile.index)
                    }
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: menu.popup()
                }
            }
        }
    }
}
