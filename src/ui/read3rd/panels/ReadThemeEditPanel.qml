pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Read3rdPanels

// The editor of the theme shown: its name, copy and share, the attribute sheets, the spacing
// presets and reset (presets) or delete (other themes).
Item {
    id: root

    required property ReaderPanelsLogic panels
    // The colour roles by name; a `var`, so roles are looked up at run time.
    readonly property var colors: root.panels.colors
    property bool renaming: false
    signal closed

    implicitWidth: 900
    implicitHeight: 480

    PanelCard {
        id: card
        colors: root.panels.colors
        anchors.fill: parent
        maxWidth: 900
        title: ""
        contentHeight: root.height - 72
        onBackClicked: root.panels.back()
        actions: [
            Button {
                objectName: "copyTheme"
                flat: true
                text: qsTr("theme_edit_copy")
                onClicked: root.panels.copyTheme()
            },
            Button {
                objectName: "shareTheme"
                flat: true
                text: qsTr("theme_edit_share")
                onClicked: root.panels.shareTheme()
            }
        ]

        ColumnLayout {
            anchors.fill: parent
            spacing: AppTheme.spacing

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 32
                Label {
                    objectName: "themeTitle"
                    anchors.centerIn: parent
                    visible: !(root.renaming && !root.panels.themeIsPreset)
                    width: Math.min(implicitWidth, parent.width - 40)
                    text: root.panels.themeTitle
                    color: root.colors.onSurface
                    font.pixelSize: AppTheme.fontBody
                    elide: Text.ElideRight
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.renaming = true
                    }
                }
                RTextField {
                    objectName: "renameField"
                    anchors.centerIn: parent
                    width: 280
                    height: 32
                    visible: root.renaming && !root.panels.themeIsPreset
                    text: root.panels.themeTitle
                    fontSize: 12
                    iconSize: 16
                    hint: ""
                    // Focused only while shown: a hidden field holding the focus took Escape
                    // to clear itself, so Escape never closed the panel.
                    onVisibleChanged: {
                        if (visible)
                            input.forceActiveFocus();
                    }
                    onSubmitted: value => {
                        root.panels.rename(value);
                        root.renaming = false;
                    }
                }
            }

            ThemeAttributesWidget {
                Layout.fillWidth: true
                Layout.fillHeight: true
                panels: root.panels
            }

            RowLayout {
                objectName: "presetRow"
                Layout.fillWidth: true
                Repeater {
                    model: ["regular", "compact", "wide", "ultra"]
                    delegate: Button {
                        id: preset
                        required property string modelData
                        objectName: "spacing_" + preset.modelData
                        Layout.fillWidth: true
                        flat: true
                        text: qsTr("theme_edit_" + preset.modelData)
                        onClicked: root.panels.changeSpacing(preset.modelData)
                    }
                }
                Button {
                    objectName: "resetOrDelete"
                    Layout.fillWidth: true
                    flat: true
                    text: root.panels.themeIsPreset ? qsTr("theme_edit_reset") : qsTr("theme_edit_delete")
                    Material.foreground: "red"
                    onClicked: root.panels.resetOrDelete()
                }
            }
        }
    }
}
