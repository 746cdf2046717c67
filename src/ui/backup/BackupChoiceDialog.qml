pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Backup

// What goes into a backup: one check row per part (the app data cannot be unticked), a warning
// under a ticked part that carries secrets, and "select all".
Dialog {
    id: root
    objectName: "backupChoiceDialog"

    required property BackupChoiceModel choices
    signal backupChosen

    modal: true
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 600) - 48, 520)
    height: Math.min((parent ? parent.height : 600) - 48, implicitHeight)
    title: qsTr("backup_chosen_title")
    closePolicy: Popup.CloseOnEscape
    Material.background: AppTheme.surface
    Material.foreground: AppTheme.onSurface
    onOpened: allCheck.checked = false
    background: Rectangle {
        color: AppTheme.surface
        radius: 24
        border.color: AppTheme.outlineVariant
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        implicitHeight: column.implicitHeight
        ColumnLayout {
            id: column
            width: scroll.availableWidth
            spacing: 0
            Repeater {
                model: root.choices
                delegate: CheckDelegate {
                    id: choice
                    required property int index
                    required property string title
                    required property string tip
                    required property string warning
                    required property bool locked
                    required property bool selected
                    objectName: "choice:" + choice.title
                    Layout.fillWidth: true
                    enabled: !choice.locked
                    // Places the box at the end; the rows draw their own texts.
                    text: qsTr(choice.title)
                    checked: choice.selected
                    onToggled: {
                        root.choices.setSelected(choice.index, choice.checked);
                        choice.checked = Qt.binding(() => choice.selected);
                    }
                    contentItem: ColumnLayout {
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: qsTr(choice.title)
                            color: AppTheme.onSurface
                            rightPadding: choice.indicator.width + 8
                        }
                        Label {
                            Layout.fillWidth: true
                            text: qsTr(choice.tip)
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.onSurfaceVariant
                            wrapMode: Text.Wrap
                            rightPadding: choice.indicator.width + 8
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: choice.selected && choice.warning.length > 0
                            text: qsTr(choice.warning)
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.error
                            wrapMode: Text.Wrap
                            rightPadding: choice.indicator.width + 8
                        }
                    }
                }
            }
            MenuSeparator {
                Layout.fillWidth: true
            }
            CheckDelegate {
                id: allCheck
                objectName: "choiceAll"
                Layout.fillWidth: true
                text: qsTr("backup_chosen_all")
                onToggled: root.choices.setAll(allCheck.checked)
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            flat: true
            text: qsTr("common_cancel")
            onClicked: root.reject()
        }
        Button {
            objectName: "choiceBackup"
            flat: true
            text: qsTr("backup_chosen_backup")
            Material.foreground: AppTheme.error
            onClicked: root.accept()
        }
    }
    onAccepted: root.backupChosen()
}
