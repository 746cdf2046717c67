pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// What to do with the source of a result: disable it, delete it or nothing.
Dialog {
    id: root

    property string sourceName: ""

    signal disableChosen
    signal deleteChosen

    modal: true
    Overlay.modal: Scrim {
    }
    anchors.centerIn: Overlay.overlay
    width: Math.min(360, (parent ? parent.width : 360) - 32)
    title: qsTr("source_operation")
    background: Rectangle {
        color: AppTheme.surface
        radius: 12
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingSmall
        Button {
            objectName: "disableSource"
            Layout.fillWidth: true
            flat: true
            text: qsTr("common_disable") + "<" + root.sourceName + ">"
            palette.buttonText: "orange"
            onClicked: {
                root.disableChosen();
                root.close();
            }
        }
        Button {
            objectName: "deleteSource"
            Layout.fillWidth: true
            flat: true
            text: qsTr("common_delete") + "<" + root.sourceName + ">"
            palette.buttonText: "red"
            onClicked: {
                root.deleteChosen();
                root.close();
            }
        }
        Button {
            Layout.fillWidth: true
            flat: true
            text: qsTr("common_cancel")
            onClicked: root.close()
        }
    }
}
