import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Personalise

// The font page's list: the preset fonts, then the imported files under their section header,
// and the import row when there are none. A section delegate or a footer cannot be a bound
// component under Qt 6.4 ("Component is not ready"): the rows, headers and footer reach the list
// through their attached view, and the list tells the page what they asked for.
ListView {
    id: list

    required property ReaderFontLogic controller

    // The import row was clicked.
    signal pickWanted
    // The delete of the imported font `key` was asked for.
    signal removeWanted(string key)

    keyNavigationEnabled: true
    model: list.controller.items
    clip: true
    ScrollBar.vertical: ScrollBar {
    }
    section.property: "imported"
    section.delegate: SectionHeader {
        id: sectionHeader
        required property string section
        width: sectionHeader.ListView.view?.width ?? 0
        title: qsTr(sectionHeader.section === "true" ? "pref_personalise_font_customize" : "pref_personalise_font_preset")
        note: sectionHeader.section === "true" ? qsTr("pref_personalise_sliver") : ""
    }
    footer: ColumnLayout {
        id: footerColumn
        readonly property FontList view: footerColumn.ListView.view as FontList
        width: footerColumn.view?.width ?? 0
        spacing: 0
        SectionHeader {
            Layout.fillWidth: true
            visible: footerColumn.view?.controller.fileCount === 0
            title: qsTr("pref_personalise_font_customize")
            note: qsTr("pref_personalise_sliver")
        }
        ItemDelegate {
            objectName: "fontImportRow"
            Layout.fillWidth: true
            visible: footerColumn.view?.controller.fileCount === 0
            text: qsTr("pref_personalise_font_import")
            contentItem: IconText {
                iconName: "chevron_right"
                iconAfter: true
                leftAligned: true
            }
            onClicked: footerColumn.view.pickWanted()
        }
        Item {
            implicitHeight: 100
        }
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
        readonly property FontList view: row.ListView.view as FontList
        width: row.view?.width ?? 0
        height: 48
        highlighted: row.ListView.isCurrentItem && (row.view?.activeFocus ?? false)
        onClicked: {
            row.view.currentIndex = row.index;
            row.view.controller.setFont(row.key);
        }
        Keys.onReturnPressed: row.view.controller.setFont(row.key)
        Keys.onDeletePressed: {
            if (row.imported)
                row.view.removeWanted(row.key);
        }
        contentItem: RowLayout {
            Label {
                Layout.fillWidth: true
                text: row.title
                font.family: row.family.length > 0 ? row.family : row.font.family
                font.pixelSize: AppTheme.fontBodyLarge
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "fontRemove"
                visible: row.imported
                contentItem: Icon {
                    name: "close"
                }
                Accessible.name: qsTr("semantic_delete")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: row.view.removeWanted(row.key)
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
