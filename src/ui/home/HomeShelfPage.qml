// Its loaded parts are made plain (a Loader cannot make a bound component under Qt 6.4) and
// bound by their Loaders once loaded, or are files of their own given the controller.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Shared
import Reader.Home

// The home shelf: the app bar with the search field and the "+" menu, the group or manage
// bar, the shelf and history tabs and the filter panel sliding down over them.
Page {
    id: root

    required property HomeShelfLogic controller
    readonly property ShelfLogic shelf: root.controller.shelf
    readonly property RecordLogic record: root.controller.record
    readonly property int shelfBar: root.controller.shelfBar
    // The group or manage bar over the tabs, each made only while the preference shows it.
    readonly property bool barShown: root.shelfBar === 1 || root.shelfBar === 2
    readonly property BookTabLogic currentTab: root.controller.tab === 0 ? root.shelf : root.record
    readonly property var sorts: [{
            "value": -1,
            "label": "shelf_sort_complex"
        }, {
            "value": 0,
            "label": "shelf_sort_recentlyRead"
        }, {
            "value": 1,
            "label": "shelf_sort_recentlyUpdated"
        }, {
            "value": 2,
            "label": "shelf_sort_name"
        }]

    objectName: "homeShelfPage"
    background: Rectangle {
        color: AppTheme.background
    }

    // Gives the keys to the books of the tab shown.
    function focusBooks(): void {
        const books = root.controller.tab === 0 ? shelfView : (recordTab.item as HistoryTab)?.books;
        books?.view.forceActiveFocus();
    }

    // Qt.callLater is a property holding a function here: read, then called.
    function later(work: var): void {
        const call = Qt.callLater;
        call(work);
    }

    Component.onCompleted: root.later(root.focusBooks)

    // Once the first frame is handed to the renderer, the loader thread compiles what the
    // shelf's first listing makes next (the empty shelf's tips, the cells of its rows), so the
    // listing finds them compiled instead of compiling them on this thread.
    Connections {
        id: firstFrame
        target: root.Window.window
        function onAfterAnimating(): void {
            firstFrame.enabled = false;
            root.later(root.compileNext);
        }
    }
    readonly property var nextParts: []
    function compileNext(): void {
        const cell = root.controller.shelfGrid ? "ShelfTile.qml" : "ShelfLine.qml";
        for (const file of ["EmptyShelfTips.qml", cell])
            root.nextParts.push(Qt.createComponent(file, Component.Asynchronous));
    }

    // Ctrl+F and "/" lead to the search page; keys a focused field takes never get here.
    Keys.onPressed: event => {
        const slash = event.text === "/" && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier));
        if (event.matches(StandardKey.Find) || slash) {
            root.controller.toSearch();
            event.accepted = true;
        }
    }

    function sortLabel(value: int): string {
        for (const s of root.sorts)
            if (s.value === value)
                return s.label;
        return "shelf_sort_complex";
    }

    header: ToolBar {
        objectName: "shelfAppBar"
        Material.background: AppTheme.background
        Material.foreground: AppTheme.onBackground
        Material.elevation: 0
        background: Rectangle {
            color: AppTheme.background
        }

        // The search field grows to 720 px between the drawer button and "+"; past that, the
        // spare width goes to each item's cell in proportion to its width, as a row layout does.
        Item {
            id: appBarRow

            readonly property real drawerWidth: drawerButton.active ? drawerButton.implicitWidth : 0
            readonly property real fixedWidth: (drawerButton.active ? appBarRow.drawerWidth + 8 : 0) + 8 + moreButton.implicitWidth
            readonly property real spare: Math.max(0, appBarRow.width - appBarRow.fixedWidth - 720)
            readonly property real maxWidth: appBarRow.drawerWidth + 720 + moreButton.implicitWidth
            readonly property real drawerCell: drawerButton.active ? appBarRow.drawerWidth * (1 + appBarRow.spare / appBarRow.maxWidth) + 8 : 0

            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacing
            anchors.rightMargin: AppTheme.spacingSmall
            implicitHeight: Math.max(drawerButton.implicitHeight, 40, moreButton.implicitHeight)

            // Made while the drawer mode is on, like the history's way back below.
            Loader {
                id: drawerButton
                anchors.verticalCenter: parent.verticalCenter
                active: root.controller.drawer
                visible: active
                sourceComponent: ToolButton {
                    objectName: "drawerButton"
                    contentItem: Icon {
                        name: "menu"
                    }
                    Accessible.name: qsTr("common_drawer")
                }
                onLoaded: (drawerButton.item as ToolButton).clicked.connect(() => root.controller.openDrawer())
            }
            // It only leads to the search page, so it is drawn as the search field without a text
            // input: the start makes and compiles no text field.
            Rectangle {
                id: searchField
                objectName: "shelfSearchField"
                anchors.verticalCenter: parent.verticalCenter
                x: Math.round(appBarRow.drawerCell)
                width: Math.min(720, Math.max(0, appBarRow.width - appBarRow.fixedWidth))
                height: 40
                radius: 10
                color: AppTheme.surface
                Accessible.role: Accessible.Button
                Accessible.name: searchHint.text
                Accessible.onPressAction: root.controller.toSearch()

                // The magnifier, drawn as the text fields draw it.
                Rectangle {
                    x: 10
                    y: 12
                    width: 11
                    height: 11
                    radius: 5.5
                    color: "transparent"
                    border.width: 2
                    border.color: AppTheme.onSurfaceVariant
                }
                Rectangle {
                    x: 19
                    y: 21.5
                    width: 2.2
                    height: 7
                    radius: 1
                    rotation: -45
                    color: AppTheme.onSurfaceVariant
                }
                Label {
                    id: searchHint
                    x: 40
                    width: Math.max(0, searchField.width - 44)
                    height: searchField.height
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontBody
                    color: Material.hintTextColor
                    text: qsTr("shelf_filter_hint")
                }
                HoverHandler {
                    cursorShape: Qt.IBeamCursor
                }
                TapHandler {
                    onTapped: root.controller.toSearch()
                }
            }
            ToolButton {
                id: moreButton
                objectName: "moreCommandButton"
                anchors.verticalCenter: parent.verticalCenter
                x: Math.round(appBarRow.drawerCell + searchField.width + appBarRow.spare * 720 / appBarRow.maxWidth + 8)
                contentItem: Icon {
                    name: "add"
                }
                Accessible.name: qsTr("common_moreCommand")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: moreMenu.popup(moreButton, 0, moreButton.height)
            }
        }
    }

    // The menus and the layout dialog are loaded from their files when first opened, so a start
    // compiles no menu control.
    Loader {
        id: moreMenu

        function popup(parent: Item, x: real, y: real): void {
            if (!moreMenu.item)
                moreMenu.setSource(Qt.resolvedUrl("ShelfMoreMenu.qml"), {
                        "controller": root.controller
                    });
            (moreMenu.item as ShelfMoreMenu).popup(parent, x, y);
        }
    }

    Connections {
        target: root.controller
        function onAskLayout() {
            layoutDialog.open();
        }
        function onTabChanged() {
            root.later(root.focusBooks);
        }
        function onPickFiles() {
            fileDialog.open();
        }
    }

    // The group bar: the group tabs on the shelf, a way back on the history, and the filter;
    // made (from its file) while the preference shows it.
    Loader {
        id: groupBar
        active: root.shelfBar === 2
        visible: active
        width: parent.width
        height: 40
        onActiveChanged: groupBar.make()
        Component.onCompleted: groupBar.make()

        function make(): void {
            if (groupBar.active && !groupBar.item)
                groupBar.setSource(Qt.resolvedUrl("ShelfGroupBar.qml"), {
                        "controller": root.controller
                    });
        }
    }

    // The manage bar, loaded from its file (with the row layout it uses) when it is shown.
    Loader {
        id: manageBar
        active: root.shelfBar === 1
        visible: active
        x: 8
        width: parent.width - 8
        height: 40
        onActiveChanged: manageBar.make()
        Component.onCompleted: manageBar.make()

        function make(): void {
            if (manageBar.active && !manageBar.item)
                manageBar.setSource(Qt.resolvedUrl("ShelfManageBar.qml"), {
                        "controller": root.controller,
                        "page": root
                    });
        }
    }

    Item {
        anchors.fill: parent
        anchors.topMargin: root.barShown ? 40 : 0
        clip: true

        // The shelf tab.
        Item {
            anchors.fill: parent
            visible: root.controller.tab === 0

            Item {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: shelfSelectionBar.visible ? shelfSelectionBar.top : parent.bottom

                BookShelfView {
                    id: shelfView
                    objectName: "shelfView"
                    anchors.fill: parent
                    focus: root.controller.tab === 0
                    logic: root.shelf
                    grid: root.controller.shelfGrid
                    minCoverWidth: 64 + 8 * root.controller.shelfGridCount
                    header: root.shelf.noticeLine !== "" ? noticeLine : null
                }
                EmptyShelf {
                    anchors.fill: parent
                    visible: root.shelf.books.count === 0
                    loading: root.shelf.loading
                    slowLoad: root.shelf.slowLoad
                    filterActive: root.controller.filterActive
                    groupId: root.shelf.groupId
                    showGroupActions: root.shelf.groupName.length > 0 && root.shelf.groupId >= 0
                    onRepair: root.shelf.repair()
                    onRedoFilter: root.controller.toggleFilterShow()
                    onCleanFilter: root.controller.cleanFilter(0)
                    onLocalImport: root.controller.localImport()
                    onAddSource: root.shelf.toSourcePage()
                    onSearch: root.controller.toSearch()
                    onManageGroups: root.shelf.toggleGroupShow()
                    onRemoveGroup: root.shelf.removeCurrentGroup()
                }
            }
            // Made (from its file) when the shelf is first edited.
            Loader {
                id: shelfSelectionBar
                active: root.shelf.editing || item !== null
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: root.shelf.editing

                function make(): void {
                    if (shelfSelectionBar.active && !shelfSelectionBar.item)
                        shelfSelectionBar.setSource(Qt.resolvedUrl("SelectionBar.qml"), {
                                "objectName": "shelfSelectionBar",
                                "logic": root.shelf,
                                "actions": [{
                                        "key": "share",
                                        "label": "shelf_export"
                                    }, {
                                        "key": "export",
                                        "label": "shelf_exportFile"
                                    }, {
                                        "key": "delete",
                                        "label": "common_delete"
                                    }, {
                                        "key": "shiftOut",
                                        "label": "shelf_shiftOut"
                                    }, {
                                        "key": "move",
                                        "label": "shelf_moveTo"
                                    }]
                            });
                }
                onActiveChanged: shelfSelectionBar.make()
                Component.onCompleted: shelfSelectionBar.make()
                onLoaded: (shelfSelectionBar.item as SelectionBar).chosen.connect(key => {
                        if (key === "share")
                            root.shelf.shareSelection();
                        else if (key === "export")
                            root.shelf.exportSelection();
                        else if (key === "delete")
                            root.shelf.removeSelection();
                        else if (key === "shiftOut")
                            root.shelf.shiftOutSelection();
                        else
                            root.shelf.moveSelection();
                    })
            }
        }

        // The history is made (from its file) the first time its tab is shown, then kept: a
        // start makes the shelf's view alone.
        Loader {
            id: recordTab
            anchors.fill: parent
            visible: root.controller.tab === 1
            focus: root.controller.tab === 1
            Component.onCompleted: recordTab.make()
            Connections {
                target: root.controller
                function onTabChanged() {
                    recordTab.make();
                }
            }

            function make(): void {
                if (!recordTab.item && root.controller.tab === 1)
                    recordTab.setSource(Qt.resolvedUrl("HistoryTab.qml"), {
                            "controller": root.controller
                        });
            }
        }

        // The filter panel is made the first time it slides down, then kept.
        Loader {
            id: filterPanel
            width: parent.width
            y: root.controller.filterShow ? 0 : -parent.height - height
            visible: y > -height
            active: false
            Component.onCompleted: filterPanel.active = root.controller.filterShow
            Connections {
                target: root.controller
                function onFilterShowChanged() {
                    filterPanel.active = filterPanel.active || root.controller.filterShow;
                }
            }
            // Loaded from its file, so it is compiled only then too.
            onActiveChanged: {
                if (filterPanel.active && !filterPanel.item)
                    filterPanel.setSource(Qt.resolvedUrl("../Shared/FilterPanel.qml"), {
                            "objectName": "filterPanel",
                            "model": root.controller.filterModel
                        });
            }
            Behavior on y  {
                NumberAnimation {
                    duration: 300
                }
            }
        }
    }

    // The list's header: made plain, it reaches the shelf through its list's view.
    Component {
        id: noticeLine
        Rectangle {
            id: notice
            readonly property ShelfLogic shelf: ((notice.ListView.view?.parent as BookShelfView)?.logic as ShelfLogic) ?? null
            objectName: "noticeLine"
            width: notice.ListView.view ? notice.ListView.view.width - 32 : 0
            height: 28
            color: "transparent"
            Label {
                x: 0
                y: Math.round((parent.height - height) / 2)
                width: parent.width - 24 - 5
                clip: true
                color: "red"
                elide: Text.ElideRight
                text: notice.shelf?.noticeLine ?? ""
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: notice.shelf?.onClickNotice(0)
                }
            }
            ToolButton {
                objectName: "closeNoticesButton"
                x: parent.width - 24
                y: 2
                contentItem: Icon {
                    name: "close"
                    font.pixelSize: AppTheme.iconSmall
                }
                Accessible.name: qsTr("common_close")
                font.pixelSize: AppTheme.fontSmall
                implicitWidth: 24
                implicitHeight: 24
                onClicked: notice.shelf?.closeNotices()
            }
        }
    }

    // The manage bar's sort button opens the sort menu.
    function popupSortMenu(parent: Item, x: real, y: real): void {
        sortMenu.popup(parent, x, y);
    }

    Loader {
        id: sortMenu

        function popup(parent: Item, x: real, y: real): void {
            if (!sortMenu.item)
                sortMenu.setSource(Qt.resolvedUrl("ShelfSortMenu.qml"), {
                        "controller": root.controller,
                        "sorts": root.sorts
                    });
            (sortMenu.item as ShelfSortMenu).popup(parent, x, y);
        }
    }

    Loader {
        id: layoutDialog

        // Loaded from its file, so the dialog controls it uses are compiled only then too.
        function open(): void {
            if (!layoutDialog.item)
                layoutDialog.setSource(Qt.resolvedUrl("ShelfLayoutDialog.qml"), {
                        "controller": root.controller
                    });
            (layoutDialog.item as ShelfLayoutDialog).open();
        }
    }

    // Made when files are first picked.
    Loader {
        id: fileDialog
        objectName: "importFilesLoader"
        active: false
        source: Qt.resolvedUrl("ImportFilesDialog.qml")

        function open(): void {
            fileDialog.active = true;
            (fileDialog.item as ImportFilesDialog).open();
        }

        Connections {
            target: fileDialog.item
            function onPicked(urls: var): void {
                root.controller.importFiles(urls.map(u => u.toString()));
            }
        }
    }
}
