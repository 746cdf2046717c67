pragma ComponentBehavior: Bound
import QtQuick
import Reader.Flipper

// Five coloured placeholder pages in a page-turn view; the test hands the view its controller.
Window {
    id: root

    readonly property Flipper flipper: flipView
    readonly property list<Item> pages: [
        DemoPage {
            number: 0
            color: "#e53935"
        },
        DemoPage {
            number: 1
            color: "#43a047"
        },
        DemoPage {
            number: 2
            color: "#1e88e5"
        },
        DemoPage {
            number: 3
            color: "#fb8c00"
        },
        DemoPage {
            number: 4
            color: "#8e24aa"
        }
    ]

    width: 640
    height: 400
    visible: true
    color: "black"

    Flipper {
        id: flipView

        objectName: "flipper"
        anchors.fill: parent
    }
}
