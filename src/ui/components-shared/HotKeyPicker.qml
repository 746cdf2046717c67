pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared

// Shows a shortcut and records a new one while it has the focus: a click gives it the focus.
Control {
    id: root

    readonly property HotKeyRecorder recorder: HotKeyRecorder {
    }

    // A new recording (the recorder holds it).
    signal changed

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: AppTheme.spacing
    leftPadding: AppTheme.spacingMedium
    rightPadding: AppTheme.spacingMedium
    implicitWidth: Math.max(120, root.implicitContentWidth + root.leftPadding + root.rightPadding)

    background: Rectangle {
        radius: 8
        color: root.hovered ? AppTheme.surfaceVariant : "transparent"
        border.width: 1
        border.color: root.activeFocus ? AppTheme.primary : "transparent"
    }
    contentItem: Label {
        objectName: "hotKeyText"
        text: root.recorder.text
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    TapHandler {
        onTapped: root.forceActiveFocus()
    }
    Keys.onPressed: event => {
        event.accepted = root.recorder.keyPressed(event.key, event.modifiers);
        if (event.accepted)
            root.changed();
    }
    Keys.onReleased: event => root.recorder.keyReleased(event.key)
    onActiveFocusChanged: {
        if (!root.activeFocus)
            root.recorder.forgetHeld();
    }
}
