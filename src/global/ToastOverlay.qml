// Its loaded parts are given the overlay's width from outside: made inside the window's overlay
// loader, bound components fail under Qt 6.4.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Global
import Reader.Shared

// Draws the toast and the progress mask above every page.
Item {
    id: overlay
    anchors.fill: parent
    z: 1000

    // The progress mask is made while it shows: most starts never show it.
    Loader {
        anchors.fill: parent
        active: Toast.progressShowing
        sourceComponent: Rectangle {
            objectName: "progressMask"
            color: AppTheme.busyScrim

            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
            }
            Rectangle {
                anchors.centerIn: parent
                width: Math.max(160, progressRow.implicitWidth + 40)
                height: progressRow.implicitHeight + 40
                radius: 12
                color: AppTheme.toastSurface
                Row {
                    id: progressRow
                    anchors.centerIn: parent
                    spacing: 14
                    BusyIndicator {
                        width: 32
                        height: 32
                        running: true
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Label {
                            text: Toast.progressText
                            color: "white"
                        }
                        ProgressBar {
                            objectName: "progressBar"
                            width: 160
                            visible: Toast.progressValue >= 0
                            Material.accent: "white"
                            value: Math.max(0, Toast.progressValue)
                        }
                    }
                }
            }
        }
    }

    // The bubble is made at the first toast, then kept, so it fades out.
    Loader {
        id: bubbleLoader
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 72
        active: Toast.showing || item !== null
        sourceComponent: Rectangle {
            id: bubble
            // False while made, so the first toast fades in too.
            property bool made: false
            // The overlay's width, which bounds the bubble's.
            property real areaWidth: 0
            objectName: "toastBubble"
            visible: opacity > 0
            opacity: made && Toast.showing ? 1 : 0
            Component.onCompleted: made = true
            width: Math.min(bubble.areaWidth - 48, toastText.implicitWidth + 40)
            height: toastText.implicitHeight + 20
            radius: height / 2
            color: Toast.kind === "error" ? AppTheme.toastError : Toast.kind === "success" ? AppTheme.toastSuccess : AppTheme.toastSurface

            Behavior on opacity  {
                NumberAnimation {
                    duration: 150
                }
            }
            Label {
                id: toastText
                anchors.centerIn: parent
                width: Math.min(implicitWidth, bubble.areaWidth - 88)
                text: Toast.message
                color: "white"
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
    Binding {
        target: bubbleLoader.item
        property: "areaWidth"
        value: overlay.width
    }
}
