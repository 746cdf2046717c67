pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.ShelfOps

// Asks which chapters of a book to cache: answers {start, end} from the slider, {start: -1,
// end: 0} (every chapter not cached yet) while the check box is set, false on cancel and null
// when dismissed.
AnswerDialog {
    id: root

    readonly property int total: Math.max(0, root.args.total ?? 0)

    objectName: "cacheRangeDialog"
    confirmValue: undoCheck.checked ? ({
            "start": -1,
            "end": 0
        }) : ({
            "start": rangeSlider.first.value,
            "end": rangeSlider.second.value
        })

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
            first.value: Math.min(Math.max(root.args.start ?? 0, 0), root.total)
            second.value: root.total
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
