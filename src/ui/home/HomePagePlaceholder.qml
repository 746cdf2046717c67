import QtQuick
import QtQuick.Controls
import Reader.Shared

// A page of the home shell whose screen is not here yet: its name in the middle.
Item {
    id: root

    property string pageKey: ""

    Label {
        anchors.centerIn: parent
        text: qsTr(root.pageKey)
        opacity: 0.5
        color: AppTheme.onBackground
        font.pixelSize: 18
    }
}
