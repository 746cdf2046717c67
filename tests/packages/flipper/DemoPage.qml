pragma ComponentBehavior: Bound
import QtQuick

// A placeholder page: a plain colour, its number and a few bars standing for lines of text.
Rectangle {
    id: page

    required property int number

    width: 640
    height: 400

    Column {
        x: 32
        y: 72
        width: page.width - 64
        spacing: 14

        Repeater {
            model: 9

            Rectangle {
                required property int index

                width: parent.width * (index % 3 === 2 ? 0.6 : 1)
                height: 8
                radius: 4
                color: Qt.darker(page.color, 1.35)
            }
        }
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16
        text: "Page " + page.number
        font.pixelSize: 32
        font.bold: true
        color: "white"
    }
}
