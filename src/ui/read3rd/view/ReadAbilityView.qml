pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Read3rdView
import Reader.Read3rdPanels

// The reader's overlay: the dim layer, the head and foot bars of the menu and the panel host.
Item {
    id: root
    objectName: "readAbilityView"

    required property ReaderScreen screen
    required property ReaderPanelsLogic panels
    property int duration: 300
    readonly property alias host: host
    readonly property string panel: root.screen ? root.screen.panel : "none"
    readonly property bool isMenuShow: root.screen ? root.screen.menuShown : false

    // The panels' QML names by the controller's panel.
    readonly property var panelFiles: ({
            "auto_mini": "ReadAutoMiniPanel",
            "auto": "ReadAutoPanel",
            "flip": "ReadFlipPanel",
            "font": "ReadFontPanel",
            "image": "ReadImagePanel",
            "color": "ReadColorPanel",
            "theme": "ReadThemePanel",
            "theme_edit": "ReadThemeEditPanel",
            "toc": "ReadTocPanel",
            "basic_layout": "LayoutView",
            "tap_area": "TapAreaPanel",
            "light": "ReadLightPanel",
            "layout": "ReadLayoutPanel"
        })

    function syncPanel() {
        const file = root.panelFiles[root.panel] || "";
        // Panels other than the one shown close; the shown one opens.
        while (host.depth > 0 && host.topName !== file)
            host.closeTop();
        // A panel that cannot be shown must not keep the keys from the page.
        if (file.length > 0 && !host.openPanel(file)) {
            console.warn("reader panel missing:", file);
            root.screen.panelBack();
        }
    }
    onPanelChanged: root.syncPanel()

    // Dims the page behind the chapter panel and the old layout view; never takes input.
    Rectangle {
        objectName: "dimLayer"
        anchors.fill: parent
        color: "black"
        enabled: false
        opacity: root.panel === "toc" || root.panel === "basic_layout" ? 0.5 : 0
        Behavior on opacity  {
            NumberAnimation {
                duration: root.duration
            }
        }
    }

    // The head bar slides in from the top while the menu shows.
    ReadHeadBar {
        id: headSlide
        // 0 hidden, 1 shown. Only the menu's toggle animates: a resize moves the bar at once.
        property real progress: root.isMenuShow ? 1 : 0
        screen: root.screen
        visible: headSlide.progress > 0
        width: root.width
        height: headSlide.implicitHeight
        y: -(headSlide.height + 6) * (1 - headSlide.progress)
        Behavior on progress  {
            NumberAnimation {
                duration: root.duration
                easing.type: Easing.InOutCubic
            }
        }
    }

    // The foot bar slides in from the bottom; it stays built while hidden.
    ReadFootBar {
        id: footSlide
        property real progress: root.isMenuShow ? 1 : 0
        screen: root.screen
        visible: footSlide.progress > 0
        width: root.width
        height: footSlide.implicitHeight
        y: root.height + 6 - (footSlide.height + 6) * footSlide.progress
        Behavior on progress  {
            NumberAnimation {
                duration: root.duration
                easing.type: Easing.InOutCubic
            }
        }
    }

    PanelHost {
        id: host
        objectName: "panelHost"
        anchors.fill: parent
        screen: root.screen
        panels: root.panels
        bottomInset: root.isMenuShow ? footSlide.buttonsHeight : 0
        // A panel closed from inside goes back one step in the controller too.
        onPanelClosed: name => {
            if (root.panelFiles[root.panel] === name)
                root.screen.panelBack();
        }
    }
}
