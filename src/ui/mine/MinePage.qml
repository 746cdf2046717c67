pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Prefs
import Reader.Shared
import Reader.Mine

// The personal hub: tiles of the settings, the services (with their counts) and the
// information pages. Shown as the home shell's last page and on its own ("/mine").
Page {
    id: root

    required property MineLogic controller
    property string routeName: ""
    property int routeId: 0
    // On its own route: a back button; in the home shell in drawer mode: the drawer button.
    property bool standalone: false
    readonly property bool drawerMode: PrefGroups.other.drawer === true

    readonly property int columns: Math.max(4, Math.floor((root.width - 16) / 110))
    // The tint of the tile that shows more or fewer services.
    readonly property color moreTint: AppTheme.moreTint

    signal openDrawer

    objectName: "minePage"
    background: Rectangle {
        color: AppTheme.background
    }
    Component.onCompleted: root.controller.ready()

    readonly property var settingTiles: [{
            "label": "mine_main_system",
            "icon": "settings",
            "route": "/mine/system_setting"
        }, {
            "label": "mine_main_read",
            "icon": "menu_book",
            "route": "/mine/read_setting"
        }, {
            "label": "mine_main_network",
            "icon": "language",
            "route": "/mine/search_setting"
        }]
    readonly property var serviceTiles: [{
            "label": "home_source",
            "icon": "list",
            "route": "/source",
            "count": "sourceCount"
        }, {
            "label": "tts_title",
            "icon": "record_voice_over",
            "route": "/speech/voice"
        }, {
            "label": "mine_main_replaceRule",
            "icon": "swap_horiz",
            "route": "/mine/replaceRule",
            "count": "replaceRuleCount"
        }, {
            "label": "mine_main_txtTocRule",
            "icon": "format_list_numbered",
            "route": "/mine/txtTocRule",
            "count": "txtTocRuleCount"
        }, {
            "label": "mine_main_favorite",
            "icon": "star_border",
            "route": "/mine/favorite",
            "count": "favoriteCount"
        }, {
            "label": "mine_main_history",
            "icon": "history",
            "route": "/mine/history",
            "count": "historyCount"
        }, {
            "label": "mine_main_download",
            "icon": "file_download",
            "route": "/mine/download",
            "count": "downloadCount"
        }, {
            "label": "mine_main_cacheBook",
            "icon": "cloud_download",
            "route": "/mine/cacheBook",
            "count": "cacheBookCount"
        }, {
            "label": "mine_main_engine",
            "icon": "manage_search",
            "route": "/mine/engine",
            "count": "engineCount"
        }, {
            "label": "mine_main_rssSource",
            "icon": "rss_feed",
            "route": "/mine/rssSource"
        }, {
            "label": "mine_main_interceptor",
            "icon": "block",
            "route": "/mine/interceptor"
        }, {
            "label": "mine_storage_title",
            "icon": "storage",
            "route": "/mine/storage"
        }, {
            "label": "backup_title",
            "icon": "backup",
            "route": "/mine/backup"
        }, {
            "label": "mine_main_wlan",
            "icon": "wifi",
            "route": "/wlan"
        }, {
            "label": "mine_service_notice",
            "icon": "mail",
            "route": "/mine/notice"
        }]
    readonly property var otherTiles: [{
            "label": "mine_question",
            "icon": "help_outline",
            "action": "question"
        }, {
            "label": "mine_feedback",
            "icon": "edit",
            "route": "/mine/feedback"
        }, {
            "label": "mine_share",
            "icon": "share",
            "action": "share"
        }, {
            "label": "mine_main_about",
            "icon": "info",
            "route": "/mine/about"
        }]
    // The service tiles shown: the first three, or all while showMore.
    readonly property var shownServices: root.controller.showMore ? root.serviceTiles : root.serviceTiles.slice(0, 3)

    function countOf(name: string): int {
        switch (name) {
        case "sourceCount":
            return root.controller.sourceCount;
        case "replaceRuleCount":
            return root.controller.replaceRuleCount;
        case "txtTocRuleCount":
            return root.controller.txtTocRuleCount;
        case "favoriteCount":
            return root.controller.favoriteCount;
        case "historyCount":
            return root.controller.historyCount;
        case "downloadCount":
            return root.controller.downloadCount;
        case "cacheBookCount":
            return root.controller.cacheBookCount;
        case "engineCount":
            return root.controller.engineCount;
        }
        return -1;
    }
    function act(tile: var): void {
        if (tile.action === "question")
            root.controller.openQuestion();
        else if (tile.action === "share")
            root.controller.shareApp();
        else if (tile.action === "more")
            root.controller.toggleMore();
        else
            root.controller.open(tile.route);
    }

    header: PageBar {
        title: qsTr("home_mine")
        backButton: root.standalone
        ToolButton {
            objectName: "drawerButton"
            visible: root.drawerMode && !root.standalone
            contentItem: Icon {
                name: "menu_book"
                font.pixelSize: AppTheme.icon
            }
            font.pixelSize: AppTheme.fontSubtitle
            Accessible.name: qsTr("common_drawer")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: root.openDrawer()
        }
        ToolButton {
            objectName: "languageButton"
            contentItem: Icon {
                name: "translate"
            }
            Accessible.name: qsTr("mine_main_language")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: root.controller.open("/mine/language")
        }
        ToolButton {
            objectName: "themeButton"
            contentItem: Icon {
                name: AppTheme.dark ? "light_mode" : "dark_mode"
                font.pixelSize: AppTheme.icon
            }
            font.pixelSize: AppTheme.fontSubtitle
            Accessible.name: qsTr("mine_setting_toggleUiColor")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: root.controller.toggleTheme()
        }
    }

    component TileGrid: GridLayout {
        id: grid
        required property var tiles
        Layout.fillWidth: true
        Layout.leftMargin: AppTheme.spacing
        Layout.rightMargin: AppTheme.spacing
        // Four tiles a phone-wide row, more on a wide window; every section's tiles take the
        // same columns, however few they are.
        columns: root.columns
        readonly property real cellWidth: (root.width - 16 - (grid.columns - 1) * grid.columnSpacing) / grid.columns
        columnSpacing: AppTheme.spacingSmall
        rowSpacing: AppTheme.spacingSmall
        Repeater {
            model: grid.tiles
            delegate: MineTile {
                id: tile
                required property var modelData
                objectName: "tile_" + tile.modelData.label
                Layout.preferredWidth: grid.cellWidth
                label: qsTr(tile.modelData.label)
                iconName: tile.modelData.icon
                badge: tile.modelData.count ? root.countOf(tile.modelData.count) : -1
                tint: tile.modelData.action === "more" ? root.moreTint : AppTheme.onSurface
                onClicked: root.act(tile.modelData)
            }
        }
    }

    Flickable {
        id: scroll
        readonly property real availableWidth: scroll.width
        anchors.fill: parent
        contentHeight: scrollColumn.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
        }
        ColumnLayout {
            id: scrollColumn
            width: scroll.availableWidth
            spacing: AppTheme.spacingSmall
            SectionHeader {
                Layout.fillWidth: true
                title: qsTr("mine_main_settings")
            }
            TileGrid {
                tiles: root.settingTiles
            }
            SectionHeader {
                Layout.fillWidth: true
                title: qsTr("mine_main_services")
            }
            TileGrid {
                objectName: "serviceGrid"
                tiles: root.shownServices.concat([{
                            "label": root.controller.showMore ? "mine_main_collapse" : "mine_main_more",
                            "icon": root.controller.showMore ? "expand_less" : "expand_more",
                            "action": "more"
                        }])
            }
            SectionHeader {
                Layout.fillWidth: true
                title: qsTr("mine_main_other")
            }
            TileGrid {
                tiles: root.otherTiles
            }
            Item {
                Layout.preferredHeight: 100
            }
        }
    }
}
