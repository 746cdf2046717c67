pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Flipper
import Reader.Router
import Reader.Shared
import Reader.Read3rdView
import Reader.Read3rdPanels

// The reader route's page: the page turner (between fixed status bars in scroll mode) and the
// overlay with the menu bars and panels. Keys, wheel and drags go to the page turner.
Item {
    id: root
    objectName: "reader3rdPage"

    // Set by the router.
    property int routeId: 0
    property string routeName: ""
    // Set by the router from the route's binding (by a test: the controller it made).
    required property Reader3rdLogic controller
    readonly property ReaderScreen screen: screen
    // The one controller of this reader's panels, handed to each panel the host opens.
    readonly property ReaderPanelsLogic panels: panelsLogic
    readonly property Flipper flipper: flipper
    readonly property PanelHost host: ability.host
    // The pointer hides while reading and shows again when it moves.
    property bool pointerHidden: false
    // An Escape press the page took; its release is kept from the page turner too.
    property bool escaping: false

    function openPanel(name: string): bool {
        return ability.host.openPanel(name);
    }
    // Escape: the top panel, else the controller's panel, closes.
    function closeTop(): bool {
        if (ability.host.closeTop())
            return true;
        if (screen.panel !== "none") {
            screen.panelBack();
            return true;
        }
        return false;
    }

    ReaderPanelsLogic {
        id: panelsLogic
        reader: screen.logic
    }

    ReaderScreen {
        id: screen
        // Reading again: the keys go back to the page turner.
        onPanelChanged: {
            if (screen.panel === "none")
                flipper.forceActiveFocus();
        }
        onLeave: {
            if (root.routeId > 0)
                Router.pop(undefined);
        }
    }
    // The page turner takes the keys whenever the reader is the page on top.
    StackView.onActivated: flipper.forceActiveFocus()
    // The window's title names the book while the reader is on top.
    Binding {
        target: root.Window.window
        property: "openBook"
        value: screen.bookName
        when: root.routeId > 0 && root.Window.window !== null && root.StackView.status === StackView.Active
        restoreMode: Binding.RestoreValue
    }
    // A panel closed with the mouse took the focus with it (its buttons had it).
    Connections {
        target: ability.host
        function onPanelClosed(): void {
            if (ability.host.depth === 0 && screen.panel === "none")
                flipper.forceActiveFocus();
        }
    }
    Component.onCompleted: {
        screen.logic = root.controller;
        flipper.forceActiveFocus();
    }

    // Escape that reached the page from a panel.
    Keys.onEscapePressed: event => {
        event.accepted = root.closeTop();
    }

    Item {
        id: filtered
        objectName: "readerContent"
        anchors.fill: parent
        // Eye protection: the blue channel at 80 % over everything, overlay included.
        layer.enabled: screen.eyeProtection && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: ShaderEffect {
            property real blue: 0.8
            fragmentShader: "qrc:/qt/qml/Reader/Read3rdView/shaders/eyeprotect.frag.qsb"
        }

        // In scroll mode one background lies behind the whole strip; pages paint their own otherwise.
        Rectangle {
            id: scrollBackdrop
            readonly property var background: screen.scrollMode ? screen.scrollBackground : undefined
            anchors.fill: parent
            color: scrollBackdrop.background ? scrollBackdrop.background.color : "transparent"
            Image {
                anchors.fill: parent
                visible: screen.scrollMode && status === Image.Ready
                source: scrollBackdrop.background ? scrollBackdrop.background.image : ""
                fillMode: Image.PreserveAspectCrop
            }
        }

        ReadStatusBar {
            id: scrollHead
            objectName: "scrollHeadBar"
            screen: screen
            isScroll: true
            visible: screen.scrollMode
            width: parent.width
            height: screen.scrollMode ? implicitHeight : 0
        }
        // Text selection over the pages: a press held still or a drag across the turn axis.
        ReaderSelectionArea {
            id: selection
            objectName: "selectionArea"
            anchors.top: scrollHead.bottom
            anchors.bottom: scrollFoot.top
            width: parent.width
            screen: screen
            flipper: flipper
            onMenuRequested: at => selectionMenu.popup(selection, at)

            Flipper {
                id: flipper
                objectName: "flipper"
                anchors.fill: parent
                controller: screen.flip
                darkMode: AppTheme.dark
                // Escape closes the top panel here rather than every panel in the controller.
                Keys.priority: Keys.BeforeItem
                Keys.onPressed: event => {
                    if (event.matches(StandardKey.Copy) && selection.active) {
                        selection.copy();
                        event.accepted = true;
                    } else if (event.key === Qt.Key_Escape && selection.active) {
                        selection.clear();
                        root.escaping = true;
                        event.accepted = true;
                    } else if (event.key === Qt.Key_Escape || event.key === Qt.Key_Backspace) {
                        // The top panel closes; with none open the reader is left, as any page.
                        root.escaping = root.closeTop();
                        if (!root.escaping && root.routeId > 0 && event.modifiers === Qt.NoModifier)
                            root.escaping = Router.pop(undefined);
                        event.accepted = root.escaping;
                    }
                }
                Keys.onReleased: event => {
                    if ((event.key === Qt.Key_Escape || event.key === Qt.Key_Backspace) && root.escaping) {
                        root.escaping = false;
                        event.accepted = true;
                    }
                }
            }

            Repeater {
                model: [false, true]
                // A handle at each end, dragged to move it.
                Rectangle {
                    id: handle
                    required property bool modelData
                    readonly property rect caret: modelData ? selection.endHandle : selection.startHandle
                    objectName: modelData ? "selectionEndHandle" : "selectionStartHandle"
                    visible: selection.active && caret.height > 0
                    x: caret.x - width / 2
                    y: modelData ? caret.y + caret.height : caret.y - height
                    width: 14
                    height: 14
                    radius: 7
                    color: palette.highlight
                    Rectangle {
                        x: parent.width / 2 - 1
                        y: handle.modelData ? -handle.caret.height : parent.height
                        width: 2
                        height: handle.caret.height
                        color: palette.highlight
                    }
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        cursorShape: Qt.SizeHorCursor
                        onPositionChanged: mouse => {
                            const p = mapToItem(selection, mouse.x, mouse.y);
                            // The pointer stands for the caret in the middle of the line.
                            const dy = handle.modelData ? -handle.caret.height / 2 - 7 : handle.caret.height / 2 + 7;
                            selection.moveHandle(handle.modelData, Qt.point(p.x, p.y + dy));
                        }
                    }
                }
            }

            Menu {
                id: selectionMenu
                objectName: "selectionMenu"
                onClosed: flipper.forceActiveFocus()
                Repeater {
                    model: [["read_menu_purify", qsTr("read_menu_purify")], ["read_menu_wiki", qsTr("read_menu_wiki")], ["read_menu_web", qsTr("read_menu_web")], ["copy", qsTr("common_copy")], ["selectAll", qsTr("backup_chosen_all")]]
                    MenuItem {
                        required property var modelData
                        objectName: "selectionMenu_" + modelData[0]
                        text: modelData[1]
                        onTriggered: selection.run(modelData[0])
                    }
                }
            }
        }
        ReadStatusBar {
            id: scrollFoot
            objectName: "scrollFootBar"
            screen: screen
            isScroll: true
            isFoot: true
            visible: screen.scrollMode
            anchors.bottom: parent.bottom
            width: parent.width
            height: screen.scrollMode ? implicitHeight : 0
        }

        // Hides the pointer over the text a while after it last moved.
        HoverHandler {
            objectName: "pointerWatch"
            cursorShape: root.pointerHidden ? Qt.BlankCursor : Qt.ArrowCursor
            onPointChanged: {
                root.pointerHidden = false;
                pointerTimer.restart();
            }
        }
        Timer {
            id: pointerTimer
            interval: 2000
            running: true
            onTriggered: root.pointerHidden = screen.panel === "none"
        }

        ReadAbilityView {
            id: ability
            anchors.fill: parent
            screen: screen
            panels: root.panels
            duration: 300
        }

        // The back swipe: a rise from the bottom edge, watched without taking the pointer from
        // the page turner or the panels.
        Item {
            anchors.fill: parent
            enabled: screen.backSwipe
            PointHandler {
                id: backSwipe
                objectName: "backSwipe"
                property point lastAt
                acceptedButtons: Qt.LeftButton
                onPointChanged: {
                    if (backSwipe.active)
                        backSwipe.lastAt = backSwipe.point.scenePosition;
                }
                onActiveChanged: {
                    const gestures = screen.logic ? screen.logic.gestures : null;
                    if (!gestures)
                        return;
                    if (backSwipe.active)
                        gestures.onBackDragStart(backSwipe.point.scenePressPosition);
                    else
                        gestures.onBackDragEnd(backSwipe.lastAt, root.height);
                }
            }
        }
    }
}
