// A section delegate cannot be a bound component under Qt 6.4 ("Component is not ready"): it
// reaches the list through its attached view.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// A list grouped by day (the rows' "day" role), each day's header with a delete button that
// asks first.
ListView {
    id: root

    // The question of the day delete ("@m" is the day).
    property string dayConfirmKey: ""

    // The user confirmed the delete of one day.
    signal removeDay(string day)

    // Asks before the delete of one day.
    function askRemoveDay(day: string): void {
        dayDialog.day = day;
        dayDialog.open();
    }

    clip: true
    focus: true
    keyNavigationEnabled: true
    boundsBehavior: Flickable.StopAtBounds
    highlightMoveDuration: 0
    ScrollBar.vertical: ScrollBar {
    }
    section.property: "day"
    section.criteria: ViewSection.FullString
    section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
    section.delegate: Rectangle {
        id: header
        required property string section
        readonly property DayListView list: header.ListView.view as DayListView
        width: header.list ? header.list.width : 0
        implicitHeight: 36
        height: 36
        color: AppTheme.background
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacingLarge
            anchors.rightMargin: AppTheme.spacing
            Label {
                Layout.fillWidth: true
                text: header.section
                color: AppTheme.secondary
                font.pixelSize: AppTheme.fontSmall
            }
            ToolButton {
                objectName: "dayDelete"
                contentItem: Icon {
                    name: "close"
                    font.pixelSize: AppTheme.iconMedium
                }
                font.pixelSize: AppTheme.fontBody
                Accessible.name: qsTr("common_delete") + " " + header.section
                ToolTip.visible: hovered
                ToolTip.text: qsTr("common_delete")
                onClicked: header.list.askRemoveDay(header.section)
            }
        }
    }

    Dialog {
        id: dayDialog
        objectName: "dayDialog"
        property string day: ""
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(400, parent ? parent.width - 32 : 400)
        modal: true
        title: qsTr("common_confirmDelete")
        standardButtons: Dialog.Ok | Dialog.Cancel
        Label {
            width: dayDialog.availableWidth
            text: AppTranslation.tr(root.dayConfirmKey, {
                    "m": dayDialog.day
                })
            wrapMode: Text.Wrap
        }
        onAccepted: root.removeDay(dayDialog.day)
    }
}
