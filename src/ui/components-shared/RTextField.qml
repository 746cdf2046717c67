import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Shared

// The rounded, filled single-line input: an optional leading icon and a clear button that
// shows while the field has text and the focus.
Rectangle {
    id: root

    property alias text: input.text
    property real fontSize: 14
    property real iconSize: 22
    property bool autofocus: false
    property bool readOnly: false
    property bool showDefaultPrefix: false
    // A leading view in place of the default icon.
    property Component prefix: null
    property real padding: 4
    property color fillColor: AppTheme.surface
    // Empty: no hint.
    property string hint: qsTr("common_keywordHint")
    property bool selectByMouse: true
    readonly property bool isTextEmpty: input.text.length === 0
    // The text begins with an http or https scheme.
    readonly property bool isUrl: /^https?:\/\//.test(input.text.toLowerCase())
    readonly property bool inputFocused: input.activeFocus
    readonly property alias input: input

    // Every edit by the user (not a clear).
    signal edited(string text)
    signal submitted(string text)
    signal cleared
    signal tapped

    function clear() {
        input.clear();
        root.cleared();
    }

    implicitWidth: 200
    implicitHeight: 40
    radius: 10
    color: root.fillColor
    activeFocusOnTab: false

    // Leading view, input and clear button side by side, a hidden one taking no width.
    readonly property real leadingWidth: root.prefix !== null ? prefixView.implicitWidth : root.showDefaultPrefix ? 36 : 8

    Loader {
        id: prefixView
        objectName: "prefix"
        anchors.verticalCenter: parent.verticalCenter
        active: root.prefix !== null
        visible: root.prefix !== null
        sourceComponent: root.prefix
    }
    // A magnifier drawn from two shapes (no font has a search glyph, so one would load a fallback
    // font), or a ring when the text is a link.
    Item {
        objectName: "defaultPrefix"
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 20
        visible: root.prefix === null && root.showDefaultPrefix
        readonly property string shape: root.isUrl ? "link" : "search"

        Rectangle {
            x: root.isUrl ? 11 : 10
            y: root.isUrl ? 3 : 2
            width: root.isUrl ? 14 : 11
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: AppTheme.onSurfaceVariant
        }
        Rectangle {
            visible: !root.isUrl
            x: 19
            y: 11.5
            width: 2.2
            height: 7
            radius: 1
            rotation: -45
            color: AppTheme.onSurfaceVariant
        }
    }
    TextField {
        id: input
        objectName: "input"
        x: root.leadingWidth
        width: Math.max(0, root.width - root.leadingWidth - (clearButton.visible ? clearButton.width : 0))
        height: root.height
        font.pixelSize: root.fontSize
        placeholderText: root.hint
        readOnly: root.readOnly
        focus: root.autofocus
        selectByMouse: root.selectByMouse
        leftPadding: root.padding
        rightPadding: root.padding
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        background: null
        Accessible.role: Accessible.EditableText
        onTextEdited: root.edited(input.text)
        onAccepted: root.submitted(input.text)
        Keys.onEscapePressed: event => {
            if (input.text.length > 0 && !root.readOnly) {
                root.clear();
                event.accepted = true;
            } else {
                event.accepted = false;
            }
        }
        TapHandler {
            onTapped: root.tapped()
        }
    }
    // Made the first time it shows: most fields are never cleared.
    Loader {
        id: clearButton
        objectName: "clearButton"
        readonly property bool shown: !root.isTextEmpty && !root.readOnly && input.activeFocus
        anchors.right: parent.right
        width: root.height
        height: root.height
        active: clearButton.shown || clearButton.item !== null
        visible: clearButton.shown
        sourceComponent: ToolButton {
            id: clearTool
            focusPolicy: Qt.NoFocus
            contentItem: Icon {
                name: "cancel"
                font.pixelSize: clearTool.font.pixelSize
            }
            Accessible.name: qsTr("common_clean")
            Material.foreground: AppTheme.withAlpha(AppTheme.primary, 0.5)
        }
    }
    // The button gets its size and its action from here: a Loader cannot make a bound component
    // under Qt 6.4, and an unbound one would reach the field by id.
    Binding {
        target: clearButton.item
        property: "font.pixelSize"
        value: root.iconSize
    }
    Connections {
        target: clearButton.item
        function onClicked(): void {
            root.clear();
        }
    }
    Component.onCompleted: {
        if (root.autofocus)
            input.forceActiveFocus();
    }
}
