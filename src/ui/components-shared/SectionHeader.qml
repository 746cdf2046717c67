pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// A header of a settings-style list: title, a red note, trailing actions and an optional
// description line.
Item {
    id: root

    property string title: ""
    property string note: ""
    property string description: ""
    // Views shown at the end of the row.
    default property alias actions: actionRow.data
    property real leftPadding: 16
    property real topPadding: 12
    property real rightPadding: 16
    property real bottomPadding: 4

    readonly property color noteColor: AppTheme.note

    implicitWidth: column.implicitWidth + root.leftPadding + root.rightPadding
    implicitHeight: column.implicitHeight + root.topPadding + root.bottomPadding

    ColumnLayout {
        id: column
        x: root.leftPadding
        y: root.topPadding
        width: root.width - root.leftPadding - root.rightPadding
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            Label {
                objectName: "sectionTitle"
                visible: root.title.length > 0
                text: root.title
                color: AppTheme.secondary
                font.pixelSize: AppTheme.fontSmall
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                Layout.maximumWidth: column.width
            }
            Item {
                objectName: "sectionGap"
                visible: root.title.length > 0 && root.note.length > 0
                implicitWidth: 8
            }
            Label {
                objectName: "sectionNote"
                visible: root.note.length > 0
                text: root.note
                color: root.noteColor
                font.pixelSize: AppTheme.fontLabelSmall
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Item {
                visible: root.note.length === 0
                Layout.fillWidth: true
            }
            Row {
                id: actionRow
                objectName: "sectionActions"
                spacing: 0
            }
        }

        Label {
            objectName: "sectionDescription"
            visible: root.description.length > 0
            text: root.description
            color: root.noteColor
            font.pixelSize: AppTheme.fontLabelSmall
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
