pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Global
import Reader.Router

ApplicationWindow {
    id: root
    objectName: "readerAppWindow"
    width: 1100
    height: 760
    visible: false
    title: ""

    // The router owns the stack of routes; a name missing from its table opens "/not_found".
    function navigate(name: string) {
        Router.pushNamed(name);
    }

    RouterStack {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
    }

    Connections {
        target: Router
        function onCurrentRouteChanged() {
            ReaderApp.routingCallback(Router.currentRoute);
        }
    }

    TwoFingerTapDetector {
        onTapped: ReaderApp.toSpeech()
    }

    ToastOverlay {}
}
