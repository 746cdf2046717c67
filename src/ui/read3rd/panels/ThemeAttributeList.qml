import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Read3rdPanels

// The sections of the theme attributes under the pin switch of the basic tab. A header or a
// footer cannot be a bound component under Qt 6.4 ("Component is not ready"): they and the
// sections reach the list through their attached view.
ListView {
    id: list

    required property ReaderPanelsLogic panels

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
    }
    model: list.panels.attributeSheet
    header: Item {
        id: pinHeader
        readonly property ThemeAttributeList view: pinHeader.ListView.view as ThemeAttributeList
        width: pinHeader.view?.width ?? 0
        height: pinHeader.view?.panels.attrTabIndex === 0 ? 36 : 0
        visible: pinHeader.view?.panels.attrTabIndex === 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacingLarge
            anchors.rightMargin: AppTheme.spacingLarge
            Label {
                text: qsTr("theme_common_pin")
                color: pinHeader.view?.panels.colors.onSurface ?? "transparent"
                Layout.fillWidth: true
            }
            Switch {
                objectName: "pinSwitch"
                scale: 0.7
                checked: pinHeader.view?.panels.themePinned() ?? false
                onToggled: pinHeader.view.panels.setThemePinned(checked)
            }
        }
    }
    footer: Item {
        id: listFooter
        width: listFooter.ListView.view?.width ?? 0
        height: 40
    }
    delegate: ThemeAttributeSection {
        id: sectionItem
        readonly property ThemeAttributeList view: sectionItem.ListView.view as ThemeAttributeList
        width: sectionItem.view?.width ?? 0
        panels: sectionItem.view.panels
    }
}
