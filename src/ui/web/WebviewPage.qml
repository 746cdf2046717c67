import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtWebEngine
import Reader.Shared
import Reader.Web

// The in-app browser: address field, favourite star, back / forward / downloads / close, and
// the read button while pages are parsed as books.
Page {
    id: root
    objectName: "webviewPage"

    required property WebviewLogic controller
    property string routeName: ""
    property int routeId: 0
    readonly property alias view: web

    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    background: Rectangle {
        color: AppTheme.background
    }

    header: ToolBar {
        visible: !root.controller.compact
        height: visible ? implicitHeight : 0
        Material.background: AppTheme.appBarColor
        Material.foreground: AppTheme.onSurface
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacing
            spacing: AppTheme.spacingSmall
            RTextField {
                id: address
                objectName: "addressField"
                Layout.fillWidth: true
                implicitHeight: 36
                radius: 10
                fontSize: 14
                showDefaultPrefix: true
                readOnly: root.controller.readonly
                fillColor: AppTheme.surfaceVariant
                hint: qsTr("shelf_filter_hint")
                text: root.controller.addressText
                onEdited: text => root.controller.onChanged(text)
                onSubmitted: text => {
                    root.controller.submit(text);
                    web.forceActiveFocus();
                }
                onInputFocusedChanged: root.controller.setAddressFocused(address.inputFocused)
            }
            ToolButton {
                objectName: "goButton"
                contentItem: Icon {
                    name: root.controller.newAddress ? "arrow_forward" : "refresh"
                }
                Accessible.name: root.controller.newAddress ? qsTr("common_url") : qsTr("web_refresh")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: root.controller.goBrowse()
            }
            ToolButton {
                objectName: "favouriteButton"
                contentItem: Icon {
                    name: root.controller.favourite ? "star" : "star_border"
                }
                Accessible.name: qsTr("common_add")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: root.controller.toggleFav()
            }
        }
        ProgressBar {
            objectName: "progressLine"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            value: root.controller.progress
            visible: root.controller.progress > 0 && root.controller.progress < 1
        }
    }

    WebEngineView {
        id: web
        objectName: "webView"
        anchors.fill: parent
        settings.playbackRequiresUserGesture: false
        settings.fullScreenSupportEnabled: true
        settings.javascriptCanOpenWindows: false

        onLoadingChanged: info => {
            if (info.status === WebEngineView.LoadStartedStatus) {
                root.controller.onLoadStart(info.url);
                return;
            }
            root.controller.onLoadEnd(info.url, web.title, web.canGoForward);
            if (root.controller.transcode)
                root.parsePage(info.url.toString());
        }
        onLoadProgressChanged: root.controller.onProgressChanged(web.loadProgress)
        onUrlChanged: root.controller.onUrlChanged(web.url, web.title, web.canGoForward)
        onNavigationRequested: request => {
            if (root.controller.decide(request.url, request.isMainFrame) === WebviewLogic.Ignore)
                request.action = WebEngineNavigationRequest.IgnoreRequest;
        }
        onFeaturePermissionRequested: (origin, feature) => root.controller.askPermission(origin, feature, root.featureName(feature))
        onJavaScriptConsoleMessage: (level, message, line, source) => console.debug("web console:", message)
        Component.onCompleted: root.controller.attachProfile(web.profile)
    }

    function featureName(feature: int): string {
        switch (feature) {
        case WebEngineView.MediaAudioCapture:
            return "microphone";
        case WebEngineView.MediaVideoCapture:
            return "camera";
        case WebEngineView.MediaAudioVideoCapture:
            return "camera, microphone";
        case WebEngineView.Geolocation:
            return "location";
        case WebEngineView.DesktopVideoCapture:
        case WebEngineView.DesktopAudioVideoCapture:
            return "screen";
        case WebEngineView.Notifications:
            return "notifications";
        default:
            return "?";
        }
    }

    // Parses the shown page; the URL goes to the parser as a JSON value, never as code.
    function parsePage(url: string) {
        web.runJavaScript("typeof parseStory", type => {
                if (type === "undefined")
                    web.runJavaScript(root.controller.parserScript);
                web.runJavaScript("parseStory(window.document," + JSON.stringify(url) + ")", answer => root.controller.onStory(answer));
            });
    }

    Connections {
        target: root.controller
        function onNavigate(url: url) {
            web.url = url;
        }
        function onLoadHtml(html: string) {
            web.loadHtml(html, "");
        }
        function onGoBackRequested() {
            web.goBack();
        }
        function onReloadRequested() {
            web.reload();
        }
        function onPermissionAnswered(origin: url, feature: int, granted: bool) {
            web.grantFeaturePermission(origin, feature, granted);
        }
        function onDownloadStarted() {
            sink.restart();
        }
        function onToast(text: string) {
            Toast.toast(text);
        }
    }

    footer: ToolBar {
        visible: !root.controller.compact
        height: visible ? implicitHeight + 20 : 0
        Material.background: AppTheme.appBarColor
        Material.foreground: AppTheme.onSurface
        RowLayout {
            anchors.fill: parent
            anchors.bottomMargin: 20
            ToolButton {
                objectName: "backButton"
                Layout.fillWidth: true
                contentItem: Icon {
                    name: "arrow_back"
                }
                Accessible.name: qsTr("common_back")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: root.controller.goBack(web.canGoBack)
            }
            ToolButton {
                objectName: "forwardButton"
                Layout.fillWidth: true
                contentItem: Icon {
                    name: "arrow_forward"
                }
                enabled: web.canGoForward
                onClicked: web.goForward()
            }
            ToolButton {
                objectName: "downloadsButton"
                Layout.fillWidth: true
                contentItem: Icon {
                    name: "arrow_downward"
                }
                Accessible.name: qsTr("common_downloading")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: root.controller.toDownload()
            }
            ToolButton {
                objectName: "closeButton"
                Layout.fillWidth: true
                contentItem: Icon {
                    name: "close"
                }
                Accessible.name: qsTr("common_close")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: root.controller.close()
            }
        }
    }

    RoundButton {
        objectName: "readButton"
        visible: root.controller.transcode
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: AppTheme.spacingXLarge
        width: 56
        height: 56
        enabled: root.controller.canRead
        Material.background: root.controller.canRead ? AppTheme.success : AppTheme.neutral
        Material.foreground: "white"
        text: qsTr("web_transcode")
        font.pixelSize: AppTheme.fontSmall
        onClicked: root.controller.read()
        BusyIndicator {
            anchors.centerIn: parent
            width: 44
            height: 44
            running: root.controller.progress > 0.01 && root.controller.progress < 0.99
            visible: running
        }
    }

    // The book icon that sinks to the bottom when a download starts.
    Rectangle {
        id: disc
        objectName: "downloadDisc"
        width: 64
        height: 64
        radius: 32
        x: (root.width - width) / 2
        color: AppTheme.overlayBadge
        visible: sink.running
        Icon {
            anchors.centerIn: parent
            name: "arrow_downward"
            color: "white"
            font.pixelSize: AppTheme.icon
        }
    }
    ParallelAnimation {
        id: sink
        NumberAnimation {
            target: disc
            property: "y"
            from: root.height / 2
            to: root.height
            duration: 500
        }
        NumberAnimation {
            target: disc
            property: "scale"
            from: 1
            to: 0
            duration: 500
        }
    }

    Shortcut {
        sequences: ["Alt+Left"]
        enabled: root.visible
        onActivated: root.controller.goBack(web.canGoBack)
    }
    Shortcut {
        sequences: ["Alt+Right"]
        enabled: root.visible && web.canGoForward
        onActivated: web.goForward()
    }
    Shortcut {
        sequences: ["Ctrl+R", "F5"]
        enabled: root.visible
        onActivated: web.reload()
    }
    Shortcut {
        sequences: ["Ctrl+L"]
        enabled: root.visible && !root.controller.compact
        onActivated: {
            address.input.forceActiveFocus();
            address.input.selectAll();
        }
    }

    Component.onCompleted: {
        if (root.routeId > 0)
            root.controller.initFromRoute(root.routeId);
        if (root.controller.transcode) {
            // The page parser, at document creation, in the main frame only.
            const script = WebEngine.script();
            script.name = "story";
            script.sourceCode = root.controller.parserScript;
            script.injectionPoint = WebEngineScript.DocumentCreation;
            script.worldId = WebEngineScript.MainWorld;
            script.runsOnSubFrames = false;
            web.userScripts.insert(script);
        }
        if (root.controller.initialHtml.length > 0)
            web.loadHtml(root.controller.initialHtml, "");
        else if (root.controller.pageUrl.length > 0)
            root.controller.submit(root.controller.pageUrl);
        root.controller.ready();
    }
}
