pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// Clears a day-grouped list by a range: today, before a month ago, or all. Stays open until the
// list reports its clear as done.
Dialog {
    id: root

    // The list's clear was asked with a range (0 today, 1 a month ago, 2 all).
    signal rangeChosen(int range)

    objectName: "clearDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(320, parent ? parent.width - 32 : 320)
    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingSmall
        Repeater {
            model: ["time_today", "time_monthAgo", "time_all"]
            delegate: Button {
                id: rangeButton
                required property string modelData
                required property int index
                objectName: "clear_" + rangeButton.modelData
                Layout.fillWidth: true
                flat: true
                text: qsTr(rangeButton.modelData)
                contentItem: Label {
                    text: rangeButton.text
                    color: AppTheme.error
                    horizontalAlignment: Text.AlignHCenter
                }
                onClicked: root.rangeChosen(rangeButton.index)
            }
        }
        Button {
            Layout.fillWidth: true
            flat: true
            text: qsTr("common_cancel")
            onClicked: root.close()
        }
    }
}
