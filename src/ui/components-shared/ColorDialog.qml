pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Shared

// The colour picker in a modal dialog: cancel reports nothing, pick reports the last colour.
Dialog {
    id: root

    property color color: "#2196F3"
    property color chosen: root.color

    signal colorPicked(color color)

    modal: true
    Overlay.modal: Scrim {}
    anchors.centerIn: Overlay.overlay
    padding: 8
    onAboutToShow: root.chosen = root.color

    background: Rectangle {
        color: AppTheme.surface
        radius: 24
        border.color: AppTheme.outlineVariant
    }

    contentItem: ColorPicker {
        objectName: "dialogPicker"
        implicitWidth: Math.max(300, (root.parent ? root.parent.width : 600) / 2)
        implicitHeight: (root.parent ? root.parent.height : 800) / 2
        color: root.color
        initialIndex: 0
        onPicked: value => root.chosen = value
    }

    footer: Item {
        implicitHeight: 56
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Button {
                objectName: "colorCancel"
                flat: true
                text: qsTr("common_cancel")
                onClicked: root.reject()
            }
            Button {
                objectName: "colorPick"
                flat: true
                text: qsTr("read_pick")
                Material.background: Qt.rgba(AppTheme.secondary.r, AppTheme.secondary.g, AppTheme.secondary.b, 0.1)
                onClicked: root.accept()
            }
        }
    }
    onAccepted: root.colorPicked(root.chosen)
}
