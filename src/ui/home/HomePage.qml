pragma ComponentBehavior: Bound
import QtQuick
// Not used here. The root view's window imports it, and the engine sets its plugin up on the UI
// thread: imported with this page, that happens while the UI thread waits for the page's compile,
// not while it makes the page and the loader thread, compiling the root view, waits for it.
import QtQuick.Window
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Shared
import Reader.Home

// The home shell: the shelf, discovery and the personal hub as tabs with a bottom bar, or
// behind a side drawer. Files dropped anywhere on it are imported.
Page {
    id: root

    required property HomeLogic controller
    property string routeName: "/"
    property int routeId: 0

    objectName: "homePage"
    // The shelf page once made; it takes the keys whenever home comes back on top.
    property HomeShelfPage shelfItem: null
    StackView.onActivated: {
        if (root.shelfItem)
            root.shelfItem.focusBooks();
    }
    background: Rectangle {
        color: AppTheme.background
    }

    // The pages are loaded from their files with their controllers (a Loader cannot make a bound
    // component under Qt 6.4).
    readonly property url shelfUrl: Qt.resolvedUrl("HomeShelfPage.qml")
    // The discovery page's files are compiled when it is first shown, not at start.
    readonly property url discoveryUrl: Qt.resolvedUrl("../Discovery/DiscoveryPage.qml")
    // The personal hub's files are compiled when it is first shown too.
    readonly property url mineUrl: Qt.resolvedUrl("../Mine/MinePage.qml")

    // The tab's icon (recoloured by the style), read through the resource image provider, so
    // no other image plugin loads for it.
    function iconFor(key: string): url {
        const file = key === "home_shelf" ? "icons/shelf.svg" : key === "home_discovery" ? "icons/discovery.svg" : "icons/mine.svg";
        return "image://resource" + String(Qt.resolvedUrl(file)).replace(/^qrc:/, "");
    }

    // Makes the page of `key` in `loader` once it is active. Discovery's file is forgotten when
    // its loader goes inactive, as its controller is handed over with each load.
    function fill(loader: Loader, key: string): void {
        const discovery = key === "home_discovery";
        if (!loader.active) {
            if (discovery)
                loader.source = "";
            return;
        }
        if (key === "home_shelf") {
            if (loader.item && loader.source.toString() === root.shelfUrl.toString())
                return;
            loader.setSource(root.shelfUrl, {
                    "controller": root.controller.shelfPage
                });
            return;
        }
        if (!discovery) {
            if (loader.item && loader.source.toString() === root.mineUrl.toString())
                return;
            loader.setSource(root.mineUrl, {
                    "controller": root.controller.mine()
                });
            if (loader.item)
                loader.item.openDrawer.connect(drawer.open);
            return;
        }
        if (loader.item && loader.source.toString() === root.discoveryUrl.toString())
            return;
        loader.setSource(root.discoveryUrl, {
                "controller": root.controller.discovery()
            });
        if (loader.item)
            loader.item.openDrawer.connect(drawer.open);
    }

    // The drawer's body shows the selected page; discovery's stays loaded once made.
    function fillDrawerBody(): void {
        root.fill(drawerBody, root.controller.drawerSelection);
    }

    // Gives the keys to the page shown.
    function focusPage(page: Item): void {
        if (!page)
            return;
        if (page === root.shelfItem)
            root.shelfItem.focusBooks();
        else
            page.forceActiveFocus();
    }

    // Ctrl+Tab and Ctrl+Shift+Tab walk the tabs.
    Shortcut {
        sequences: ["Ctrl+Tab"]
        enabled: !root.controller.drawer && root.visible
        onActivated: root.controller.toPage((root.controller.pageIndex + 1) % pager.count)
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Backtab"]
        enabled: !root.controller.drawer && root.visible
        onActivated: root.controller.toPage((root.controller.pageIndex + pager.count - 1) % pager.count)
    }

    Connections {
        target: root.controller
        function onMovePager(index: int, durationMs: int) {
            pager.contentItem.highlightMoveDuration = durationMs;
            pager.currentIndex = index;
        }
        function onOpenDrawer() {
            drawer.open();
        }
        function onCloseDrawer() {
            drawer.close();
        }
        function onDrawerSelectionChanged() {
            root.fillDrawerBody();
        }
    }

    // Tab mode.
    SwipeView {
        id: pager
        objectName: "homePager"
        anchors.fill: parent
        visible: !root.controller.drawer
        interactive: false
        onCurrentIndexChanged: {
            root.controller.onPageChanged(pager.currentIndex);
            const loader = pager.currentItem as Loader;
            if (loader)
                root.focusPage(loader.item);
        }

        Repeater {
            model: root.controller.pages
            delegate: Loader {
                id: tab
                required property string key
                // A page once shown stays, with its scroll position and loaded books.
                property bool shown: false
                SwipeView.onIsCurrentItemChanged: {
                    if (SwipeView.isCurrentItem)
                        tab.shown = true;
                }
                active: tab.key === "home_shelf" || SwipeView.isCurrentItem || shown
                onActiveChanged: root.fill(tab, tab.key)
                Component.onCompleted: root.fill(tab, tab.key)
                onLoaded: {
                    if (tab.key === "home_shelf")
                        root.shelfItem = item as HomeShelfPage;
                    if (SwipeView.isCurrentItem)
                        root.focusPage(item);
                }
            }
        }
    }

    footer: TabBar {
        objectName: "homeTabBar"
        visible: !root.controller.drawer
        currentIndex: root.controller.pageIndex
        Material.background: AppTheme.surface
        Repeater {
            model: root.controller.pages
            delegate: TabButton {
                id: pageTab
                required property string key
                required property int index
                objectName: "homeTab"
                text: qsTr(pageTab.key)
                display: AbstractButton.TextUnderIcon
                icon.source: root.iconFor(pageTab.key)
                icon.width: 22
                icon.height: 22
                font.pixelSize: AppTheme.fontSmall
                opacity: root.controller.pageIndex === index ? 1 : 0.5
                onClicked: root.controller.toPage(index)
            }
        }
    }

    // Drawer mode.
    Loader {
        id: drawerBody
        objectName: "drawerBody"
        anchors.fill: parent
        active: root.controller.drawer
        onActiveChanged: root.fillDrawerBody()
        Component.onCompleted: root.fillDrawerBody()
        onLoaded: {
            root.focusPage(item);
        }
    }

    // The side drawer is made (from its file) in drawer mode, or when first opened from a page.
    Loader {
        id: drawer
        property bool wanted: false
        active: root.controller.drawer || drawer.wanted

        function make(): void {
            if (drawer.active && !drawer.item)
                drawer.setSource(Qt.resolvedUrl("HomeDrawer.qml"), {
                        "home": root
                    });
        }
        function open(): void {
            drawer.wanted = true;
            drawer.make();
            (drawer.item as HomeDrawer).open();
        }
        function close(): void {
            if (drawer.item)
                (drawer.item as HomeDrawer).close();
        }
        onActiveChanged: drawer.make()
        Component.onCompleted: drawer.make()
    }

    DropArea {
        objectName: "fileDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: drop => {
            if (!drop.hasUrls)
                return;
            root.controller.onDropFiles(drop.urls.map(u => u.toString()));
            drop.acceptProposedAction();
        }
    }
}
