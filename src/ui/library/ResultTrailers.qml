import QtQuick
import QtQuick.Controls

// The ends of result rows. Not bound to this file's context: the rows' loaders make them.
QtObject {
    readonly property Component chevron: Component {
        Label {
            text: "\u203A"
            font.pixelSize: 20
            width: 24
        }
    }
    readonly property Component none: Component {
        Item {
            implicitWidth: 24
        }
    }
}
