pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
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
    signal cleared()
    signal tapped()

    function clear() {
        input.clear();
        root.cleared();
    }

    implicitWidth: 200
    implicitHeight: 40
    radius: 10
    color: root.fillColor
    activeFocusOnTab: false

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            objectName: "prefix"
            active: root.prefix !== null
            visible: root.prefix !== null
            sourceComponent: root.prefix
        }
        Label {
            objectName: "defaultPrefix"
            visible: root.prefix === null && root.showDefaultPrefix
            text: root.isUrl ? "\u25CD" : "\u2315"
            font.pixelSize: 20
            color: AppTheme.onSurfaceVariant
            horizontalAlignment: Text.AlignHCenter
            Layout.preferredWidth: 36
        }
        Item {
            visible: root.prefix === null && !root.showDefaultPrefix
            implicitWidth: 8
        }
        TextField {
            id: input
            objectName: "input"
            Layout.fillWidth: true
            Layout.fillHeight: true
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
        ToolButton {
            objectName: "clearButton"
            visible: !root.isTextEmpty && !root.readOnly && input.activeFocus
            focusPolicy: Qt.NoFocus
            text: "\u2297"
            font.pixelSize: root.iconSize
            Material.foreground: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.5)
            Layout.preferredWidth: root.height
            Layout.preferredHeight: root.height
            onClicked: root.clear()
        }
    }
    Component.onCompleted: {
        if (root.autofocus)
            input.forceActiveFocus();
    }
}
