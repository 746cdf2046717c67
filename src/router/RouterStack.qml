pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Router

// Shows the router's stack of routes; all navigation goes through Router.
StackView {
    id: view
    objectName: "routerStack"

    // route id -> page item, in stack order
    property var routeIds: []
    property var pages: ({})
    property int failures: 0
    // True while this view follows the router; a pop from elsewhere (a page calling
    // StackView.view.pop()) is handed back to the router.
    property bool following: false

    // Esc, Backspace and the Back key leave the page on top when nothing on it took the key (a
    // text field keeps its Backspace).
    Keys.onPressed: event => {
        const back = event.key === Qt.Key_Escape || event.key === Qt.Key_Back
            || (event.key === Qt.Key_Backspace && event.modifiers === Qt.NoModifier);
        if (back && view.depth > 1)
            event.accepted = Router.pop(undefined);
    }

    // Tells the router once the page on top is shown and no transition is under way.
    function settled() {
        if (!view.busy)
            Router.viewSettled();
    }
    onBusyChanged: view.settled()
    // Runs settled once the current change has been applied (a change without a transition
    // never makes the view busy).
    readonly property Timer settle: Timer {
        interval: 0
        onTriggered: view.settled()
    }

    // A tooltip belongs to the page under it: none stays once the page is gone.
    onCurrentItemChanged: view.ToolTip.toolTip.close()

    function syncPop() {
        if (view.depth > 0 && view.depth < view.routeIds.length)
            Router.pop(undefined);
    }
    onDepthChanged: {
        if (!view.following)
            popSync.restart();
    }
    // Runs syncPop once the current change has settled.
    readonly property Timer popSync: Timer {
        interval: 0
        onTriggered: view.syncPop()
    }

    function makePage(url: string, properties: var): Item {
        const component = Qt.createComponent(url);
        if (component.status !== Component.Ready) {
            console.warn("route page failed:", url, component.errorString());
            view.failures += 1;
            return null;
        }
        // A child of the view, so it goes with the view's window while the engine runs: a page
        // left to the engine's collector outlived its window and was deleted as the engine itself
        // went, re-running its bindings in the dying engine.
        return component.createObject(view, properties) as Item;
    }

    function onPushedRoute(id: int, url: string, properties: var) {
        // The first route's page may have been made before this view (Router.makeStartPage).
        const page = (Router.takeMadePage(id, view) as Item) ?? view.makePage(url, properties);
        if (!page)
            return;
        view.pages[id] = page;
        view.routeIds.push(id);
        view.push(page, {}, view.depth === 0 ? StackView.Immediate : StackView.PushTransition);
    }

    function dropPage(id: int) {
        const page = view.pages[id];
        delete view.pages[id];
        if (page)
            page.destroy();
    }

    function onRemovedRoute(id: int, animate: bool) {
        const at = view.routeIds.indexOf(id);
        if (at < 0)
            return;
        const above = view.routeIds.slice(at + 1);
        if (at === 0) {
            view.clear(StackView.Immediate);
        } else {
            const below = view.pages[view.routeIds[at - 1]];
            if (view.currentItem !== below)
                view.pop(below, (animate && above.length === 0) ? StackView.PopTransition : StackView.Immediate);
        }
        view.routeIds.splice(at, 1);
        view.dropPage(id);
        for (const other of above)
            view.push(view.pages[other], {}, StackView.Immediate);
    }

    function onReplacedRoute(oldId: int, newId: int, url: string, properties: var) {
        const at = view.routeIds.indexOf(oldId);
        if (at < 0)
            return;
        const page = view.makePage(url, properties);
        if (!page)
            return;
        view.pages[newId] = page;
        const above = view.routeIds.slice(at + 1);
        if (at === 0)
            view.clear(StackView.Immediate);
        else
            view.pop(view.pages[view.routeIds[at - 1]], StackView.Immediate);
        view.routeIds[at] = newId;
        view.dropPage(oldId);
        view.push(page, {}, StackView.Immediate);
        for (const other of above)
            view.push(view.pages[other], {}, StackView.Immediate);
    }

    Connections {
        target: Router
        function onPushed(id: int, pageUrl: string, properties: var) {
            view.following = true;
            view.onPushedRoute(id, pageUrl, properties);
            view.following = false;
            view.settle.restart();
        }
        function onPopped(id: int) {
            view.following = true;
            view.onRemovedRoute(id, true);
            view.following = false;
            view.settle.restart();
        }
        function onRemoved(id: int) {
            view.following = true;
            view.onRemovedRoute(id, false);
            view.following = false;
            view.settle.restart();
        }
        function onReplaced(oldId: int, newId: int, pageUrl: string, properties: var) {
            view.following = true;
            view.onReplacedRoute(oldId, newId, pageUrl, properties);
            view.following = false;
            view.settle.restart();
        }
    }

    Component.onCompleted: Router.start()
}
