pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Sources

// The warning over the sources that were running when the app last died. Modal: a tap outside
// does nothing; its buttons and Esc close it.
Dialog {
    id: root
    objectName: "sourceCrashDialog"

    required property SourceCrashNote request

    modal: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: Math.min((parent ? parent.width : 960) - 32, 900)
    height: Math.min((parent ? parent.height : 640) - 32, (parent ? parent.height : 640) * 0.5 + 140)
    padding: 0
    standardButtons: Dialog.NoButton
    Component.onCompleted: crash.load(root.request)

    SourceCrashLogic {
        id: crash
        onCloseAsked: root.close()
    }

    Overlay.modal: Scrim {
    }

    background: Rectangle {
        radius: 20
        color: AppTheme.surface
        border.color: AppTheme.outlineVariant
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLarge
        spacing: AppTheme.spacingMedium
        Label {
            text: qsTr("common_warning")
            color: AppTheme.warning
            font.pixelSize: AppTheme.fontTitle
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("source_mayCrashTips")
            color: AppTheme.onSurface
        }
        GridView {
            id: grid
            objectName: "crashGrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: crash.model
            readonly property int columns: Math.max(1, Math.floor(width / 380))
            cellWidth: width / columns
            cellHeight: 60
            ScrollBar.vertical: ScrollBar {
            }
            delegate: Item {
                id: cell
                required property string url
                required property string name
                required property string group
                required property bool enabled
                required property bool exploreUsable
                required property color signalColor
                width: grid.cellWidth
                height: grid.cellHeight
                SourceRow {
                    anchors.fill: parent
                    anchors.margins: 2
                    url: cell.url
                    name: cell.name
                    group: cell.group
                    enabled: cell.enabled
                    exploreUsable: cell.exploreUsable
                    signalColor: cell.signalColor
                    showIcon: false
                    showDelete: true
                    onTapped: crash.toggle(cell.url)
                    onSwitched: crash.toggle(cell.url)
                    onDeleteClicked: crash.remove(cell.url)
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "crashDeleteRecords"
                flat: true
                text: qsTr("common_delete")
                palette.buttonText: AppTheme.destructive
                onClicked: crash.deleteRecords()
            }
            Button {
                objectName: "crashDisableAll"
                flat: true
                text: qsTr("common_disableAll")
                onClicked: crash.disableAll()
            }
            Button {
                flat: true
                text: qsTr("common_export")
                onClicked: crash.exportList()
            }
            Button {
                objectName: "crashClose"
                flat: true
                text: qsTr("common_close")
                onClicked: root.close()
            }
        }
    }
}
