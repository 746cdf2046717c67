import QtQuick
import QtQuick.Controls

// Stands for a page whose screen is not built yet: shows its route name.
Page {
    id: page
    property string routeName
    objectName: "placeholder:" + page.routeName

    Label {
        anchors.centerIn: parent
        text: page.routeName
        font.pixelSize: 28
        opacity: 0.7
    }
}
