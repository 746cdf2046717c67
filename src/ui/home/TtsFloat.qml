pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Home

// The floating read-aloud control: the turning cover with the chapter's progress ring (a tap
// opens the book at the spoken place), play / pause and close. Dragged anywhere, kept 20 px
// inside the top-left and its width / 100 px inside the bottom-right.
Rectangle {
    id: root
    objectName: "ttsFloat"

    property Item area: parent
    readonly property TtsFloatLogic logic: TtsFloatLogic {}

    width: 80
    height: body.implicitHeight + 16
    radius: 5
    color: AppTheme.onPrimary
    border.color: AppTheme.outline
    border.width: 1
    visible: logic.shown
    // Where the user left it; -1 until the first drag.
    property real leftAt: -1
    property real topAt: -1

    x: leftAt < 0 ? area.width - width - 20 : Math.max(20, Math.min(leftAt, area.width - width))
    y: topAt < 0 ? area.height - 160 : topAt

    DragHandler {
        target: root
        onActiveChanged: {
            if (active)
                return;
            root.leftAt = Math.max(20, Math.min(root.x, root.area.width - root.width));
            root.topAt = Math.max(20, Math.min(root.y, root.area.height - 100));
            root.x = Qt.binding(() => root.leftAt < 0 ? root.area.width - root.width - 20 : Math.max(20, Math.min(root.leftAt, root.area.width - root.width)));
            root.y = Qt.binding(() => root.topAt < 0 ? root.area.height - 160 : root.topAt);
        }
    }

    Column {
        id: body
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 8
        spacing: 4

        Item {
            objectName: "ttsFloatBook"
            width: 47
            height: 47
            anchors.horizontalCenter: parent.horizontalCenter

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
                RotationAnimation on rotation {
                    from: 0
                    to: 360
                    duration: 10000
                    loops: Animation.Infinite
                    running: root.visible
                    paused: running && !root.logic.playing
                }
            }
            Canvas {
                id: ring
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
                onTapped: root.logic.openBook()
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
            ToolTip.visible: hover.hovered
            ToolTip.text: root.logic.chapterTitle
            HoverHandler {
                id: hover
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 2
            ToolButton {
                objectName: "ttsFloatToggle"
                width: 36
                height: 30
                font.pixelSize: 11
                text: root.logic.playing ? "暂停" : "播放"
                onClicked: root.logic.toggle()
            }
            ToolButton {
                objectName: "ttsFloatClose"
                width: 36
                height: 30
                font.pixelSize: 11
                text: "关闭"
                onClicked: root.logic.close()
            }
        }
    }
}
