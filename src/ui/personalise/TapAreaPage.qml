import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Router

// The tap-zone editor over the whole window, outside the reader.
Page {
    id: root
    objectName: "tapAreaPage"

    property string routeName: ""
    property int routeId: 0

    background: Rectangle {
        color: AppTheme.surface
    }

    TapAreaWidget {
        objectName: "tapAreaWidget"
        anchors.fill: parent
        onCloseRequested: Router.pop(undefined)
    }
}
