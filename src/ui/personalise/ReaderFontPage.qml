// Delegates here reach the outer ids unbound: bound components break the section delegates
// under Qt 6.4 ("Component is not ready").
// qmllint disable unqualified
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Personalise

// The preset fonts and the imported font files, each drawn in its own font; the chosen one
// carries a check mark.
Page {
    id: root
    objectName: "readerFontPage"

    required property ReaderFontLogic controller
    property string routeName: ""
    property int routeId: 0

    background: Rectangle { color: AppTheme.background }
    header: PageBar {
        title: qsTr("mine_read_font_choose")
        ToolButton {
            objectName: "fontImport"
            text: qsTr("pref_personalise_font_import")
            onClicked: helpers.pick()
        }
    }

    ImportHelpers {
        id: helpers
        logic: root.controller
        fonts: true
    }

    Dialog {
        id: removeDialog
        objectName: "fontRemoveConfirm"
        property string name: ""
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 340
        modal: true
        title: qsTr("common_confirm")
        contentItem: Label {
            text: qsTr("pref_personalise_font_delete")
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                flat: true
                text: qsTr("common_cancel")
                onClicked: removeDialog.reject()
            }
            Button {
                objectName: "fontRemoveAccept"
                flat: true
                text: qsTr("common_confirmDelete")
                onClicked: removeDialog.accept()
            }
        }
        onAccepted: root.controller.removeFile(removeDialog.name)
    }

    ListView {
        id: list
        objectName: "fontList"
        anchors.fill: parent
        anchors.leftMargin: Math.max(0, (width - 720) / 2)
        anchors.rightMargin: anchors.leftMargin
        focus: true
        keyNavigationEnabled: true
        model: root.controller.items
        clip: true
        ScrollBar.vertical: ScrollBar {}
        section.property: "imported"
        section.delegate: SectionHeader {
            required property string section
            width: list.width
            title: qsTr(section === "true" ? "pref_personalise_font_customize" : "pref_personalise_font_preset")
            note: section === "true" ? qsTr("pref_personalise_sliver") : ""
        }
        footer: ColumnLayout {
            width: list.width
            spacing: 0
            SectionHeader {
                Layout.fillWidth: true
                visible: root.controller.fileCount === 0
                title: qsTr("pref_personalise_font_customize")
                note: qsTr("pref_personalise_sliver")
            }
            ItemDelegate {
                objectName: "fontImportRow"
                Layout.fillWidth: true
                visible: root.controller.fileCount === 0
                text: qsTr("pref_personalise_font_import")
                contentItem: IconText { iconName: "chevron_right"; iconAfter: true; leftAligned: true }
                onClicked: helpers.pick()
            }
            Item { implicitHeight: 100 }
        }
        delegate: ItemDelegate {
            id: row
            required property int index
            required property string key
            required property string title
            required property string family
            required property bool imported
            required property bool active
            objectName: "font_" + row.key
            width: list.width
            height: 48
            highlighted: ListView.isCurrentItem && list.activeFocus
            onClicked: {
                list.currentIndex = row.index;
                root.controller.setFont(row.key);
            }
            Keys.onReturnPressed: root.controller.setFont(row.key)
            Keys.onDeletePressed: {
                if (row.imported) {
                    removeDialog.name = row.key;
                    removeDialog.open();
                }
            }
            contentItem: RowLayout {
                Label {
                    Layout.fillWidth: true
                    text: row.title
                    font.family: row.family.length > 0 ? row.family : root.font.family
                    font.pixelSize: AppTheme.fontBodyLarge
                    elide: Text.ElideRight
                }
                ToolButton {
                    objectName: "fontRemove"
                    visible: row.imported
                    contentItem: Icon { name: "close" }
                    Accessible.name: qsTr("semantic_delete")
                    ToolTip.visible: hovered
                    ToolTip.text: Accessible.name
                    onClicked: {
                        removeDialog.name = row.key;
                        removeDialog.open();
                    }
                }
                Icon {
                    objectName: "fontCheck"
                    visible: row.active
                    name: "check"
                    color: AppTheme.primary
                    font.pixelSize: AppTheme.iconMedium
                }
            }
        }
    }
}
