pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Global
import Reader.Router
import Reader.Shared

ApplicationWindow {
    id: root
    objectName: "readerAppWindow"
    width: 1100
    height: 760
    visible: false
    // The book a reader page shows while it is on top.
    property string openBook: ""
    title: root.openBook.length > 0 ? root.openBook + " \u2014 " + qsTr("common_appName") : qsTr("common_appName")
    color: AppTheme.background
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.primary: AppTheme.appBarColor
    Material.accent: AppTheme.accent
    Material.background: AppTheme.background
    Material.foreground: AppTheme.onBackground

    // The router owns the stack of routes; a name missing from its table opens "/not_found".
    function navigate(name: string) {
        Router.pushNamed(name);
    }

    RouterStack {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
        focus: true
    }

    Connections {
        target: Router
        function onCurrentRouteChanged() {
            AppRoot.routingCallback(Router.currentRoute);
        }
    }

    // The desktop's "back" key (Alt+Left) leaves the page on top.
    Shortcut {
        sequence: "Alt+Left"
        onActivated: Router.pop(undefined)
    }
    // Quits as closing the window does (the exit hooks save first).
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: root.close()
    }

    // The overlays (dialogs, toasts, the dimming) show nothing at start: they are made once the
    // first frame is under way, at once only in a window that starts dimmed.
    Loader {
        id: overlays
        objectName: "windowOverlays"
        anchors.fill: parent
        active: AppTheme.dimOpacity > 0
        source: Qt.resolvedUrl("WindowOverlays.qml")
    }
    Connections {
        id: firstFrame
        target: root
        function onAfterAnimating(): void {
            firstFrame.enabled = false;
            // Qt.callLater is a property holding a function here: read, then called.
            const later = Qt.callLater;
            later(root.makeOverlays);
        }
    }
    function makeOverlays(): void {
        overlays.active = true;
    }

    // The global reading font, when one is chosen.
    Binding {
        target: root
        property: "font.family"
        value: AppTheme.fontFamily
        when: AppTheme.fontFamily.length > 0
    }
}
