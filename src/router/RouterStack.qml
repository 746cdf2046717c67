pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Router

// Shows the router's stack of routes; all navigation goes through Router.
StackView {
    id: view
    objectName: "routerStack"

    property int failures: 0

    // Esc, Backspace and the Back key leave the page on top when nothing on it took the key (a
    // text field keeps its Backspace).
    Keys.onPressed: event => {
        const back = event.key === Qt.Key_Escape || event.key === Qt.Key_Back || (event.key === Qt.Key_Backspace && event.modifiers === Qt.NoModifier);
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

    // Drops `page`: shows `below` (none: empties the view), then `next` (when given) in the
    // dropped page's place, then puts the pages `above` back on top.
    function dropPage(page: QtObject, below: Item, above: list<QtObject>, animate: bool, next: Item) {
        if (!below)
            view.clear(StackView.Immediate);
        else if (view.currentItem !== below)
            view.pop(below, (animate && above.length === 0 && !next) ? StackView.PopTransition : StackView.Immediate);
        if (page)
            page.destroy();
        if (next)
            view.push(next, {}, StackView.Immediate);
        for (const other of above)
            view.push(other as Item, {}, StackView.Immediate);
    }

    Connections {
        target: Router
        function onPushed(id: int, pageUrl: string, properties: var) {
            // The first route's page may have been made before this view (Router.makeStartPage).
            const page = (Router.takeMadePage(id, view) as Item) ?? view.makePage(pageUrl, properties);
            Router.showsPage(id, page);
            if (page)
                view.push(page, {}, view.depth === 0 ? StackView.Immediate : StackView.PushTransition);
            view.settle.restart();
        }
        function onRemoved(id: int, page: QtObject, below: QtObject, above: list<QtObject>, animate: bool) {
            view.dropPage(page, below as Item, above, animate, null);
            view.settle.restart();
        }
        function onReplaced(oldId: int, newId: int, pageUrl: string, properties: var, oldPage: QtObject, below: QtObject, above: list<QtObject>) {
            const page = view.makePage(pageUrl, properties);
            Router.showsPage(newId, page);
            view.dropPage(oldPage, below as Item, above, false, page);
            view.settle.restart();
        }
    }

    Component.onCompleted: Router.start()
}
