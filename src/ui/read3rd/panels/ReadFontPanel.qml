pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Read3rdPanels

// Chooses the font of one font attribute: a built-in font or a font file of the font folder,
// each drawn in its own font; imports and deletes font files.
Item {
    id: root

    required property ReaderPanelsLogic panels
    // The colour roles by name; a `var`, so roles are looked up at run time.
    readonly property var colors: root.panels.colors
    signal closed

    implicitWidth: 900
    implicitHeight: 480

    FilePicker {
        id: importDialog
        objectName: "fontPicker"
        mode: FilePicker.OpenFiles
        nameFilters: ["Fonts (*.ttf *.otf *.ttc)"]
        onPicked: urls => root.panels.addFonts(urls)
    }

    Dialog {
        id: removeDialog
        objectName: "removeFontDialog"
        property string name: ""
        anchors.centerIn: Overlay.overlay
        modal: true
        Overlay.modal: Scrim {
        }
        title: qsTr("common_confirm")
        background: Rectangle {
            color: root.colors.surface
            radius: 8
            border.color: root.colors.outlineVariant
        }
        Label {
            text: qsTr("pref_personalise_font_delete")
            color: root.colors.onSurface
        }
        footer: RowLayout {
            spacing: AppTheme.spacing
            Item {
                Layout.fillWidth: true
            }
            Button {
                text: qsTr("common_cancel")
                flat: true
                palette.buttonText: AppTheme.withAlpha(root.colors.secondary, 0.3)
                onClicked: removeDialog.reject()
            }
            Button {
                objectName: "confirmRemove"
                Layout.rightMargin: AppTheme.spacingLarge
                text: qsTr("common_confirmDelete")
                flat: true
                onClicked: removeDialog.accept()
            }
        }
        onAccepted: root.panels.removeFont(removeDialog.name)
    }

    component FontTile: ItemDelegate {
        id: tile
        required property string name
        required property string title
        required property string family
        required property bool current
        property bool removable: false
        objectName: "font_" + tile.name
        implicitHeight: 36
        onClicked: root.panels.pickFont(tile.name)
        contentItem: RowLayout {
            Label {
                text: tile.title
                font.family: tile.family !== "" ? tile.family : AppTheme.fontFamily
                color: root.colors.onSurface
                clip: true
                Layout.fillWidth: true
            }
            ToolButton {
                visible: tile.removable
                contentItem: Icon {
                    name: "close"
                    font.pixelSize: AppTheme.iconSmall
                }
                Accessible.name: qsTr("common_delete")
                font.pixelSize: AppTheme.fontSmall
                onClicked: {
                    removeDialog.name = tile.name;
                    removeDialog.open();
                }
            }
            Icon {
                name: tile.current ? "check" : ""
                font.pixelSize: AppTheme.fontSmall
                color: root.colors.primary
                Layout.preferredWidth: 14
            }
        }
    }

    PanelCard {
        colors: root.panels.colors
        anchors.fill: parent
        maxWidth: 900
        title: qsTr("mine_read_font_choose")
        contentHeight: root.height - 72
        onBackClicked: root.panels.back()
        actions: Button {
            objectName: "importFonts"
            flat: true
            text: qsTr("common_import")
            onClicked: importDialog.open()
        }

        ScrollView {
            id: scroll
            anchors.fill: parent
            contentWidth: availableWidth
            clip: true
            ColumnLayout {
                width: scroll.availableWidth
                spacing: AppTheme.spacingSmall
                SectionHeader {
                    Layout.fillWidth: true
                    title: qsTr("pref_personalise_font_preset")
                }
                GridLayout {
                    objectName: "presetFonts"
                    Layout.fillWidth: true
                    visible: root.panels.fontAimed
                    columns: Math.max(2, Math.floor(scroll.availableWidth / 220))
                    Repeater {
                        model: root.panels.presetFonts
                        delegate: FontTile {
                            Layout.fillWidth: true
                        }
                    }
                }
                SectionHeader {
                    Layout.fillWidth: true
                    title: qsTr("pref_personalise_font_customize")
                    note: qsTr("pref_personalise_sliver")
                }
                GridLayout {
                    objectName: "fileFonts"
                    Layout.fillWidth: true
                    visible: root.panels.fontAimed
                    columns: Math.max(2, Math.floor(scroll.availableWidth / 220))
                    Repeater {
                        model: root.panels.fileFonts
                        delegate: FontTile {
                            Layout.fillWidth: true
                            removable: true
                        }
                    }
                }
            }
        }
    }
}
