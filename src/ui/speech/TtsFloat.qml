pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Shared
import Reader.Speech

// The floating read-aloud control: the turning cover with the chapter's progress ring (a tap
// opens the read-aloud page) and its buttons, as a square (play / pause, close) or a
// bar (play / pause, fast forward, close). Dragged anywhere, kept 20 px inside the top-left and
// its width / 100 px inside the bottom-right.
Item {
    id: root
    objectName: "ttsFloat"

    property Item area: parent
    required property TtsFloatLogic logic
    readonly property bool bar: logic.bar

    width: bar ? 200 : 80
    height: bar ? 50 : 8 + 47 + 4 + 30 + 8
    visible: logic.shown
    // Where the user left it; -1 until the first drag.
    property real leftAt: -1
    property real topAt: -1

    // Inside the window whatever its size: a narrower or lower window pulls the control in.
    function placeX(): real {
        return root.leftAt < 0 ? root.area.width - root.width - 20 : Math.max(20, Math.min(root.leftAt, root.area.width - root.width));
    }
    function placeY(): real {
        const y = root.topAt < 0 ? root.area.height - 160 : root.topAt;
        return Math.max(0, Math.min(y, root.area.height - root.height));
    }
    x: placeX()
    y: placeY()

    DragHandler {
        target: root
        onActiveChanged: {
            if (active)
                return;
            root.leftAt = Math.max(20, Math.min(root.x, root.area.width - root.width));
            root.topAt = Math.max(20, Math.min(root.y, root.area.height - 100));
            root.x = Qt.binding(() => root.placeX());
            root.y = Qt.binding(() => root.placeY());
        }
    }

    // The bar's soft shadow in the primary colour.
    Rectangle {
        anchors.fill: frame
        anchors.margins: -4
        visible: root.bar
        radius: height / 2
        color: Qt.alpha(AppTheme.primary, 0.25)
        border.color: Qt.alpha(AppTheme.primary, 0.12)
        border.width: 2
    }
    Rectangle {
        id: frame
        anchors.fill: parent
        radius: root.bar ? height / 2 : 5
        color: root.bar ? AppTheme.secondary : AppTheme.onPrimary
        border.color: root.bar ? "transparent" : AppTheme.outline
        border.width: 1
    }

    Item {
        objectName: "ttsFloatBook"
        x: root.bar ? 2 : (root.width - width) / 2
        y: root.bar ? (root.height - height) / 2 : 8
        width: 47
        height: 47

        Rectangle {
            id: disc
            anchors.fill: parent
            radius: width / 2
            clip: true
            color: AppTheme.primaryContainer
            Label {
                anchors.centerIn: parent
                text: root.logic.bookName.slice(0, 2)
                color: AppTheme.onPrimaryContainer
                visible: cover.status !== Image.Ready
            }
            Image {
                id: cover
                anchors.fill: parent
                source: root.logic.coverUrl
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                visible: status === Image.Ready
            }
            RotationAnimation on rotation  {
                from: 0
                to: 360
                duration: 10000
                loops: Animation.Infinite
                running: root.visible
                paused: running && !root.logic.playing
            }
        }
        Canvas {
            anchors.fill: parent
            property real progress: root.logic.progress
            onProgressChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                ctx.lineWidth = 3;
                ctx.strokeStyle = Qt.alpha(AppTheme.primary, 0.5);
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, width / 2 - 1.5, 0, 2 * Math.PI);
                ctx.stroke();
                ctx.strokeStyle = AppTheme.primary;
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, width / 2 - 1.5, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * progress);
                ctx.stroke();
            }
        }
        TapHandler {
            onTapped: root.logic.openSpeech()
        }
        HoverHandler {
            id: hover
            cursorShape: Qt.PointingHandCursor
        }
        ToolTip.visible: hover.hovered
        ToolTip.text: root.logic.chapterTitle
    }

    // Under the cover in the square, beside it in the bar.
    Row {
        id: body
        x: root.bar ? 51 : (root.width - width) / 2
        y: root.bar ? (root.height - height) / 2 : 8 + 47 + 4
        spacing: 2
        Material.foreground: root.bar ? "white" : AppTheme.onSurface
        FloatButton {
            objectName: "ttsFloatToggle"
            playing: root.logic.playing
            label: qsTr(root.logic.playing ? "tts_pause" : "tts_play")
            onClicked: root.logic.toggle()
        }
        FloatButton {
            objectName: "ttsFloatForward"
            visible: root.bar
            iconName: "forward_30"
            label: qsTr("tts_forward30")
            onClicked: root.logic.fastForward()
        }
        FloatButton {
            objectName: "ttsFloatClose"
            iconName: "close"
            label: qsTr("common_close")
            onClicked: root.logic.close()
        }
    }

    component FloatButton: ToolButton {
        id: button
        property string iconName
        property string label
        // Set on the play / pause button: its glyph follows playback.
        property var playing: undefined
        width: root.bar ? 44 : 32
        height: 30
        font.pixelSize: AppTheme.fontBody
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                visible: button.playing === undefined
                name: button.iconName
                font.pixelSize: AppTheme.iconMedium
                color: root.bar ? "white" : AppTheme.onSurface
            }
            PlayGlyph {
                anchors.centerIn: parent
                width: 14
                height: 14
                visible: button.playing !== undefined
                playing: button.playing === true
                color: root.bar ? "white" : AppTheme.onSurface
            }
        }
        Accessible.name: button.label
        ToolTip.visible: hovered
        ToolTip.text: button.label
    }
}
