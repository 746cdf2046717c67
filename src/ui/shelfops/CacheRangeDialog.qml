pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.ShelfOps

// Asks which chapters of a book to cache: answers the slider's range, or start -1 (every
// chapter not cached yet) while the check box is set.
AnswerDialog {
    id: root

    required property CacheRangeAsk request
    // Copied: the request goes once answered, while the dialog may still be closing.
    property int total: 0

    objectName: "cacheRangeDialog"
    title: qsTr("book_cacheRange")
    Component.onCompleted: {
        root.total = Math.max(0, root.request.total);
        // Both at once: the first handle stays below the second.
        rangeSlider.setValues(Math.min(Math.max(root.request.start, 0), root.total), root.total);
    }
    onConfirmed: {
        if (undoCheck.checked)
            root.request?.choose(-1, 0);
        else
            root.request?.choose(rangeSlider.first.value, rangeSlider.second.value);
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: AppTheme.spacing

        Item {
            // Room for the value labels above the handles.
            Layout.fillWidth: true
            implicitHeight: 24

            Repeater {
                model: [rangeSlider.first, rangeSlider.second]
                delegate: Label {
                    required property var modelData
                    required property int index

                    objectName: index === 0 ? "startLabel" : "endLabel"
                    // The chapter position that is used: the value cut to a whole number.
                    text: Math.floor(modelData.value).toString()
                    color: rangeSlider.enabled ? rangeSlider.Material.accent : AppTheme.outline
                    font.bold: true
                    x: rangeSlider.leftPadding + modelData.visualPosition * rangeSlider.availableWidth - width / 2
                    anchors.bottom: parent.bottom
                }
            }
        }

        RangeSlider {
            id: rangeSlider

            objectName: "rangeSlider"
            Layout.fillWidth: true
            from: 0
            to: root.total
            // As many steps as chapters but one: each step is a little over one chapter.
            stepSize: root.total / Math.max(root.total - 1, 1)
            snapMode: RangeSlider.SnapAlways
            enabled: !undoCheck.checked
        }

        CheckDelegate {
            id: undoCheck

            objectName: "undoCheck"
            Layout.fillWidth: true
            // Lined up with the slider's track.
            leftPadding: rangeSlider.leftPadding
            rightPadding: rangeSlider.rightPadding
            text: qsTr("book_cacheUndo")
            checked: false
        }
    }
}
