import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Mine

// The feed page's rows under their section headers; a pull past the top refreshes. A section
// delegate cannot be a bound component under Qt 6.4 ("Component is not ready"): the rows and
// headers reach the list through their attached view.
ListView {
    id: list

    required property FeedLogic controller

    clip: true
    keyNavigationEnabled: true
    model: list.controller.rows
    ScrollBar.vertical: ScrollBar {
    }
    // Pulled past the top: refreshed, as on a phone.
    onVerticalOvershootChanged: {
        if (list.verticalOvershoot < -80)
            list.controller.refresh();
    }
    section.property: "section"
    section.delegate: SectionHeader {
        id: sectionHeader
        required property string section
        width: sectionHeader.ListView.view?.width ?? 0
        title: sectionHeader.section.length > 0 ? qsTr(sectionHeader.section) : ""
        visible: sectionHeader.section.length > 0
        height: sectionHeader.visible ? sectionHeader.implicitHeight : 0
    }
    footer: Item {
        height: 100
    }
    delegate: SettingRow {
        id: row
        required property string heading
        required property string line
        required property string iconUrl
        required property int index
        readonly property FeedList view: row.ListView.view as FeedList
        width: row.view?.width ?? 0
        implicitHeight: 64
        clickable: true
        chevron: true
        title: row.heading
        subtitle: row.line
        highlighted: row.ListView.isCurrentItem && (row.view?.activeFocus ?? false)
        onClicked: row.view.controller.tap(row.index)
        Keys.onReturnPressed: row.clicked()
        NetImage {
            visible: row.iconUrl.length > 0
            width: 36
            height: 36
            url: row.iconUrl
        }
    }
}
