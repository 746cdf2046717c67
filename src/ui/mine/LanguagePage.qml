pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Mine

// The interface language: a tap applies the row's language at once and stores it.
Page {
    id: root

    required property LanguageLogic controller
    property string routeName: ""
    property int routeId: 0

    objectName: "languagePage"
    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr("mine_main_language")
    }

    ListView {
        id: list
        objectName: "languageList"
        anchors.fill: parent
        model: root.controller.rows
        focus: true
        keyNavigationEnabled: true
        boundsBehavior: Flickable.StopAtBounds
        footer: Item {
            height: 100
        }
        delegate: SettingRow {
            id: row
            required property string localeName
            required property string nativeName
            required property string englishName
            required property int index
            objectName: "language_" + row.localeName
            width: ListView.view.width
            implicitHeight: 66
            clickable: true
            highlighted: ListView.isCurrentItem && list.activeFocus
            title: row.nativeName
            subtitle: row.englishName
            onClicked: {
                list.currentIndex = row.index;
                root.controller.choose(row.localeName);
            }
            Keys.onReturnPressed: row.clicked()
            Icon {
                objectName: "checkMark"
                visible: root.controller.current === row.localeName
                name: "check"
                font.pixelSize: AppTheme.iconMedium
                color: AppTheme.primary
            }
        }
    }
}
