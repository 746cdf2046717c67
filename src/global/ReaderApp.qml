pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Global
import Reader.Shared

ApplicationWindow {
    id: root
    objectName: "readerAppWindow"
    width: 1100
    height: 760
    visible: false
    title: qsTr("common_appName")
    color: AppTheme.background
    font.family: AppTheme.fontFamily.length > 0 ? AppTheme.fontFamily : Qt.application.font.family
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.primary: AppTheme.appBarColor
    Material.accent: AppTheme.accent
    Material.background: AppTheme.background
    Material.foreground: AppTheme.onBackground

    // Route names this build can show; anything else opens "/not_found".
    readonly property var knownRoutes: ["/"]

    function navigate(name: string) {
        const route = root.knownRoutes.indexOf(name) >= 0 ? name : "/not_found";
        if (route === "/not_found")
            stack.push(errorPage);
        else
            stack.push(placeholder, { routeName: route });
        ReaderApp.routingCallback(route);
    }

    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
        initialItem: PlaceholderPage {
            routeName: "/"
        }
        Component.onCompleted: ReaderApp.routingCallback("/")
    }

    TwoFingerTapDetector {
        onTapped: ReaderApp.toSpeech()
    }

    ToastOverlay {}

    DimLayer {}

    Component {
        id: placeholder
        PlaceholderPage {}
    }
    Component {
        id: errorPage
        ErrorPage {}
    }
}
