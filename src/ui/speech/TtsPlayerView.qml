pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Speech

// The player tab: the book, the voice and the settings in a scrolling column, and the play box
// (progress, the five controls, the hint and the error) pinned over its bottom.
Item {
    id: root
    objectName: "ttsPlayer"

    required property TtsLogic controller
    readonly property TtsLogic ctl: root.controller

    Flickable {
        id: settings
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 300 // the play box does not cover the last entries
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
        }

        ColumnLayout {
            id: column
            width: Math.min(settings.width - 32, 720)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: AppTheme.spacing

            Item {
                Layout.preferredHeight: 8
            }

            // The cover opens the reader at the place being spoken.
            Rectangle {
                objectName: "ttsCover"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 90
                Layout.preferredHeight: 132
                radius: 6
                clip: true
                color: AppTheme.primaryContainer
                Label {
                    anchors.fill: parent
                    anchors.margins: 6
                    text: root.ctl.bookName
                    color: AppTheme.onPrimaryContainer
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    visible: cover.status !== Image.Ready
                }
                Image {
                    id: cover
                    anchors.fill: parent
                    source: root.ctl.coverUrl
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: status === Image.Ready
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    onTapped: root.ctl.openReader()
                }
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("tts_read")
            }

            // The chapter being spoken; opens and shuts the settings below it.
            ItemDelegate {
                id: section
                objectName: "ttsSection"
                Layout.fillWidth: true
                contentItem: RowLayout {
                    Label {
                        Layout.fillWidth: true
                        text: root.ctl.mediaTitle
                        font.pixelSize: AppTheme.fontBodyLarge
                        font.bold: true
                        elide: Text.ElideRight
                        color: AppTheme.onSurface
                    }
                    Icon {
                        name: root.ctl.expanded ? "expand_less" : "expand_more"
                        color: AppTheme.onSurfaceVariant
                    }
                }
                onClicked: root.ctl.expanded = !root.ctl.expanded
            }

            GridLayout {
                objectName: "ttsSettings"
                visible: root.ctl.expanded
                Layout.fillWidth: true
                columns: width >= 560 ? 2 : 1
                columnSpacing: AppTheme.spacingLarge
                rowSpacing: 0

                SettingRow {
                    objectName: "ttsVoiceRow"
                    label: root.ctl.voiceName
                    chevron: true
                    onActivated: root.ctl.openVoices()
                }
                SettingRow {
                    objectName: "ttsRolesRow"
                    label: qsTr("tts_role_multi")
                    chevron: true
                    onActivated: root.ctl.tab = 1
                }
                SettingRow {
                    label: qsTr("tts_syncFlip")
                    Switch {
                        objectName: "ttsSyncFlip"
                        checked: root.ctl.syncFlip
                        onToggled: root.ctl.syncFlip = checked
                    }
                }
                SettingRow {
                    label: qsTr("tts_read")
                    chevron: true
                    onActivated: root.ctl.openReader()
                }
                SettingRow {
                    label: qsTr("tts_float_title")
                    ComboBox {
                        objectName: "ttsFloatStyle"
                        implicitWidth: 160
                        model: [qsTr("tts_float_square"), qsTr("tts_float_bar"), qsTr("tts_float_disabled")]
                        currentIndex: root.ctl.floatStyle
                        onActivated: index => root.ctl.floatStyle = index
                    }
                }
                SettingRow {
                    label: qsTr("tts_timing")
                    ComboBox {
                        id: timer
                        objectName: "ttsTimer"
                        readonly property var minutes: [0, 15, 30, 60, 90]
                        implicitWidth: 160
                        model: timer.minutes.map(m => m === 0 ? qsTr("tts_offTimer") : m + qsTr("tts_minutes"))
                        currentIndex: Math.max(0, timer.minutes.indexOf(root.ctl.timerMinutes))
                        onActivated: index => root.ctl.timerMinutes = timer.minutes[index]
                    }
                }
            }

            ColumnLayout {
                visible: root.ctl.expanded
                Layout.fillWidth: true
                spacing: 0
                StepRow {
                    objectName: "ttsSpeed"
                    label: qsTr("tts_speed")
                    value: root.ctl.speed
                    onCommitted: value => root.ctl.setSpeed(value)
                }
                StepRow {
                    objectName: "ttsPitch"
                    label: qsTr("tts_pitch")
                    value: root.ctl.pitch
                    onCommitted: value => root.ctl.setPitch(value)
                }
            }

            // A line scrolling right to left under the settings for cloud and on-device voices.
            Item {
                objectName: "ttsVoiceTip"
                visible: root.ctl.expanded && root.ctl.voiceTipKey !== ""
                Layout.fillWidth: true
                Layout.preferredHeight: 24
                clip: true
                Label {
                    id: tip
                    text: root.ctl.voiceTipKey !== "" ? qsTr(root.ctl.voiceTipKey) : ""
                    color: AppTheme.warningBright
                    NumberAnimation on x  {
                        running: tip.parent.visible
                        loops: Animation.Infinite
                        from: tip.parent.width
                        to: -tip.implicitWidth
                        duration: Math.max(4000, (tip.parent.width + tip.implicitWidth) * 12)
                    }
                }
            }
        }
    }

    // The play box.
    Rectangle {
        id: playBox
        objectName: "ttsPlayBox"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: box.implicitHeight + 32
        color: AppTheme.surface

        ColumnLayout {
            id: box
            x: 16
            y: 16
            width: parent.width - 32
            spacing: AppTheme.spacingSmall

            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "ttsElapsed"
                    Layout.preferredWidth: 60
                    text: root.ctl.elapsedText
                    horizontalAlignment: Text.AlignHCenter
                    color: AppTheme.onSurface
                }
                Slider {
                    id: progress
                    objectName: "ttsProgress"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: root.ctl.progressValue
                    onMoved: root.ctl.dragProgress(progress.value)
                    onPressedChanged: {
                        if (!progress.pressed)
                            root.ctl.seekTo(progress.value);
                    }
                    // The buffered share as a second mark on the track.
                    Rectangle {
                        x: progress.leftPadding + progress.availableWidth * root.ctl.bufferProgress - 1
                        y: progress.topPadding + progress.availableHeight / 2 - height / 2
                        width: 2
                        height: 8
                        color: AppTheme.outline
                        visible: root.ctl.bufferProgress > 0
                    }
                }
                Label {
                    objectName: "ttsTotal"
                    Layout.preferredWidth: 60
                    text: root.ctl.totalText
                    horizontalAlignment: Text.AlignHCenter
                    color: AppTheme.onSurface
                }
            }

            RowLayout {
                Layout.fillWidth: true
                ControlButton {
                    objectName: "ttsPrev"
                    iconName: "skip_previous"
                    label: qsTr("pref_read_action_prevChapter")
                    enabled: root.ctl.canPrev
                    onClicked: root.ctl.prevChapter()
                }
                ControlButton {
                    objectName: "ttsRewind"
                    iconName: "replay_30"
                    label: qsTr("tts_backward30")
                    onClicked: root.ctl.rewind()
                }
                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    RoundButton {
                        id: playButton
                        objectName: "ttsToggle"
                        anchors.centerIn: parent
                        width: 48
                        height: 48
                        contentItem: PlayGlyph {
                            playing: root.ctl.playing
                            color: AppTheme.onPrimary
                        }
                        Material.background: AppTheme.primary
                        Material.foreground: AppTheme.onPrimary
                        Accessible.name: qsTr(root.ctl.playing ? "tts_pause" : "tts_play")
                        ToolTip.visible: hovered
                        ToolTip.text: Accessible.name
                        onClicked: root.ctl.toggle()
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 56
                        height: 56
                        running: root.ctl.busy
                        visible: root.ctl.busy
                        enabled: false
                    }
                }
                ControlButton {
                    objectName: "ttsForward"
                    iconName: "forward_30"
                    label: qsTr("tts_forward30")
                    onClicked: root.ctl.fastForward()
                }
                ControlButton {
                    objectName: "ttsNext"
                    iconName: "skip_next"
                    label: qsTr("pref_read_action_nextChapter")
                    enabled: root.ctl.canNext
                    onClicked: root.ctl.nextChapter()
                }
            }

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("tts_doubleTap")
                font.pixelSize: AppTheme.fontLabel
                color: AppTheme.onSurfaceVariant
            }
            Label {
                objectName: "ttsError"
                Layout.fillWidth: true
                visible: text !== ""
                text: root.ctl.errorMessage
                color: AppTheme.error
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            Button {
                id: voiceButton
                objectName: "ttsVoiceButton"
                visible: !root.ctl.expanded
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: box.width
                flat: true
                text: root.ctl.voiceName
                Material.foreground: AppTheme.primary
                onClicked: root.ctl.openVoices()
                contentItem: IconText {
                    iconName: "chevron_right"
                    iconAfter: true
                }
            }
        }
        // A double click anywhere in the box plays or pauses.
        TapHandler {
            acceptedButtons: Qt.LeftButton
            onDoubleTapped: root.ctl.toggle()
        }
    }

    // One 48 px row of the settings grid: a text, and a control or a chevron at its end.
    component SettingRow: Item {
        id: row
        property string label
        property bool chevron: false
        default property alias trailing: tail.data
        signal activated
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        // A row with a chevron is a button over its whole width.
        ItemDelegate {
            anchors.fill: parent
            visible: row.chevron
            onClicked: row.activated()
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacingLarge
            anchors.rightMargin: AppTheme.spacingLarge
            Label {
                Layout.fillWidth: true
                text: row.label
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: AppTheme.onSurface
            }
            Row {
                id: tail
            }
            Icon {
                visible: row.chevron
                name: "chevron_right"
                font.pixelSize: AppTheme.iconMedium
                color: AppTheme.onSurfaceVariant
            }
        }
    }

    // A slider row of 0.5 to 2.0 in steps of 0.1: the shown value follows a drag, the release
    // commits it.
    component StepRow: RowLayout {
        id: step
        property string label
        property real value: 1
        signal committed(real value)
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        Label {
            Layout.preferredWidth: 72
            text: step.label
            color: AppTheme.onSurface
        }
        Slider {
            id: slider
            Layout.fillWidth: true
            from: 0.5
            to: 2.0
            stepSize: 0.1
            snapMode: Slider.SnapAlways
            value: step.value
            onPressedChanged: {
                if (!slider.pressed)
                    step.committed(slider.value);
            }
            Keys.onReleased: event => {
                if (event.key === Qt.Key_Left || event.key === Qt.Key_Right)
                    step.committed(slider.value);
            }
        }
        Label {
            Layout.preferredWidth: 36
            text: slider.value.toFixed(1)
            color: AppTheme.onSurface
        }
    }

    component ControlButton: ToolButton {
        id: control
        property string iconName
        property string label
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        contentItem: Icon {
            name: control.iconName
            font.pixelSize: AppTheme.icon
        }
        Accessible.name: control.label
        ToolTip.visible: hovered
        ToolTip.text: control.label
    }
}
