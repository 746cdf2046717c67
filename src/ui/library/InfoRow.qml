pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One fact of a book: its label and value on one line.
ItemDelegate {
    id: infoRow

    required property string label
    property string value: ""

    Layout.fillWidth: true
    implicitHeight: 36
    contentItem: RowLayout {
        Label {
            text: infoRow.label + ":"
            opacity: 0.7
        }
        Label {
            Layout.fillWidth: true
            text: infoRow.value
            elide: Text.ElideRight
        }
    }
}
