pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Router
import Reader.Backup

// Backup and sync: the local backup and its restore, then the WebDAV accounts. A click on an
// account offers its upload and download; its right-click menu edits or deletes it.
Page {
    id: root
    objectName: "backupPage"

    required property BackupLogic controller
    property string routeName
    property int routeId

    // Opened by the shelf's iCloud command: the upload / download choice of the container.
    Component.onCompleted: {
        if (root.controller.asksICloud(root.routeId))
            iCloudOpener.start();
    }
    Timer {
        id: iCloudOpener
        interval: 0
        onTriggered: actionDialog.openFor(-1, "iCloud")
    }

    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.foreground: AppTheme.onSurface
    background: Rectangle {
        color: AppTheme.background
    }

    header: ToolBar {
        Material.foreground: AppTheme.onSurface
        background: Rectangle {
            color: AppTheme.appBarColor
        }
        RowLayout {
            anchors.fill: parent
            anchors.margins: 6
            ToolButton {
                objectName: "backupBack"
                contentItem: Icon {
                    name: "arrow_back"
                }
                Accessible.name: qsTr("common_back")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: Router.pop(undefined)
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("backup_title")
                font.pixelSize: AppTheme.fontTitle
                elide: Text.ElideRight
            }
        }
    }

    component NavRow: ItemDelegate {
        id: row
        property string title
        property string subtitle
        Layout.fillWidth: true
        implicitHeight: 66
        contentItem: RowLayout {
            spacing: AppTheme.spacingMedium
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: row.title
                    font.pixelSize: AppTheme.fontBodyLarge
                    color: AppTheme.onSurface
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    text: row.subtitle
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: AppTheme.fontSmall
                    elide: Text.ElideRight
                    visible: row.subtitle.length > 0
                }
            }
            Icon {
                name: "chevron_right"
                font.pixelSize: AppTheme.icon
                color: AppTheme.onSurfaceVariant
            }
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0

            SectionHeader {
                Layout.fillWidth: true
                title: qsTr("backup_title")
            }
            NavRow {
                objectName: "backupRow"
                title: qsTr("backup_back_title")
                subtitle: qsTr("backup_back_last") + ": " + (root.controller.lastBackup.length > 0 ? root.controller.lastBackup : qsTr("backup_back_never"))
                enabled: !root.controller.working
                onClicked: choiceDialog.open()
            }
            NavRow {
                objectName: "restoreRow"
                title: qsTr("backup_restore_title")
                subtitle: qsTr("backup_restore_tips")
                enabled: !root.controller.working
                onClicked: restoreConfirm.open()
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: AppTheme.spacing
                spacing: 0
                SectionHeader {
                    Layout.fillWidth: true
                    title: qsTr("backup_netdisk_title")
                }
                Button {
                    objectName: "addAccountHeader"
                    Layout.rightMargin: AppTheme.spacing
                    flat: true
                    text: qsTr("common_add")
                    onClicked: accountDialog.openFor(-1)
                }
            }
            Repeater {
                model: root.controller.accounts
                delegate: ItemDelegate {
                    id: account
                    required property int index
                    required property string name
                    required property string url
                    required property bool inClear
                    required property bool transferring
                    required property real progress
                    objectName: "account:" + account.name
                    Layout.fillWidth: true
                    implicitHeight: 56
                    hoverEnabled: true
                    onClicked: actionDialog.openFor(account.index, account.name)
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: rowMenu.popup()
                    }
                    Menu {
                        id: rowMenu
                        MenuItem {
                            text: qsTr("common_edit")
                            onTriggered: accountDialog.openFor(account.index)
                        }
                        MenuItem {
                            text: qsTr("common_delete")
                            Material.foreground: AppTheme.error
                            onTriggered: deleteConfirm.openFor(account.index)
                        }
                    }
                    contentItem: RowLayout {
                        spacing: AppTheme.spacingMedium
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: account.name
                                font.pixelSize: AppTheme.fontBodyLarge
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                text: account.url + (account.inClear ? "  \u2022 " + qsTr("backup_webdav_inClear") : "")
                                color: account.inClear ? AppTheme.error : AppTheme.onSurfaceVariant
                                font.pixelSize: AppTheme.fontSmall
                                elide: Text.ElideMiddle
                            }
                        }
                        ProgressBar {
                            objectName: "accountProgress"
                            visible: account.transferring
                            Layout.preferredWidth: 64
                            value: account.progress
                        }
                        ToolButton {
                            contentItem: Icon {
                                name: "edit"
                            }
                            Accessible.name: qsTr("common_edit")
                            ToolTip.visible: hovered
                            ToolTip.text: Accessible.name
                            onClicked: accountDialog.openFor(account.index)
                        }
                        ToolButton {
                            contentItem: Icon {
                                name: "close"
                            }
                            Accessible.name: qsTr("common_delete")
                            ToolTip.visible: hovered
                            ToolTip.text: Accessible.name
                            onClicked: deleteConfirm.openFor(account.index)
                        }
                    }
                }
            }
            Button {
                objectName: "addAccount"
                visible: root.controller.accounts.count === 0
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: AppTheme.spacing
                text: qsTr("backup_webdav_add")
                onClicked: accountDialog.openFor(-1)
            }
            Item {
                Layout.preferredHeight: 100
            }
        }
    }

    BackupChoiceDialog {
        id: choiceDialog
        choices: root.controller.choices
        onBackupChosen: root.controller.backup()
    }

    WebDavAccountDialog {
        id: accountDialog
        controller: root.controller
    }

    FilePicker {
        id: restorePicker
        title: qsTr("backup_restore_confirm")
        nameFilters: ["ZIP (*.zip)"]
        onPicked: urls => root.controller.restore(urls.length > 0 ? urls[0] : "")
    }

    component Confirm: Dialog {
        id: confirm
        property string text
        modal: true
        anchors.centerIn: parent
        width: Math.min(root.width - 48, 480)
        title: qsTr("common_prompt")
        closePolicy: Popup.CloseOnEscape
        // The title without a backdrop of its own, which would square the rounded corners.
        header: Label {
            text: confirm.title
            padding: AppTheme.spacingXLarge
            bottomPadding: 0
            font.pixelSize: AppTheme.fontSubtitle
            font.bold: true
            elide: Label.ElideRight
            color: AppTheme.onSurface
        }
        background: Rectangle {
            color: AppTheme.surface
            radius: 24
            border.color: AppTheme.outlineVariant
        }
        Material.background: AppTheme.surface
        Material.foreground: AppTheme.onSurface
        // Sized from the page, not from the dialog, whose size follows its text.
        readonly property real textWidth: Math.min(root.width - 48, 480) - 48
        contentWidth: confirm.textWidth
        contentHeight: message.implicitHeight
        Label {
            id: message
            width: confirm.textWidth
            text: confirm.text
            wrapMode: Text.Wrap
            color: AppTheme.onSurface
        }
    }

    Confirm {
        id: restoreConfirm
        objectName: "restoreConfirm"
        text: qsTr("backup_restore_tips")
        footer: DialogButtonBox {
            // No backdrop of its own: the dialog's rounded one shows through.
            background: Item {
            }
            Button {
                objectName: "restoreConfirmCancel"
                flat: true
                text: qsTr("common_cancel")
                onClicked: restoreConfirm.reject()
            }
            Button {
                objectName: "restoreConfirmOk"
                flat: true
                text: qsTr("common_confirm")
                Material.foreground: AppTheme.error
                onClicked: restoreConfirm.accept()
            }
        }
        onAccepted: restorePicker.open()
    }

    Confirm {
        id: deleteConfirm
        objectName: "deleteAccountConfirm"
        property int row: -1
        function openFor(row: int): void {
            deleteConfirm.row = row;
            deleteConfirm.open();
        }
        text: qsTr("common_confirmDelete")
        footer: DialogButtonBox {
            // No backdrop of its own: the dialog's rounded one shows through.
            background: Item {
            }
            Button {
                flat: true
                text: qsTr("common_cancel")
                onClicked: deleteConfirm.reject()
            }
            Button {
                objectName: "deleteAccountOk"
                flat: true
                text: qsTr("common_confirm")
                Material.foreground: AppTheme.error
                onClicked: deleteConfirm.accept()
            }
        }
        onAccepted: root.controller.removeAccount(deleteConfirm.row)
    }

    // The upload / download choice: the buttons stand one under the other, so that long
    // account names fit.
    Dialog {
        id: actionDialog
        objectName: "syncActionDialog"
        property int row: -1
        property string name
        function openFor(row: int, name: string): void {
            actionDialog.row = row;
            actionDialog.name = name.length > 0 ? name : "WebDav";
            root.controller.checkLink();
            actionDialog.open();
        }
        modal: true
        anchors.centerIn: parent
        width: Math.min(root.width - 48, 480)
        title: qsTr("backup_netdisk_choose")
        closePolicy: Popup.CloseOnEscape
        // The title without a backdrop of its own, which would square the rounded corners.
        header: Label {
            text: actionDialog.title
            padding: AppTheme.spacingXLarge
            bottomPadding: 0
            font.pixelSize: AppTheme.fontSubtitle
            font.bold: true
            elide: Label.ElideRight
            color: AppTheme.onSurface
        }
        background: Rectangle {
            color: AppTheme.surface
            radius: 24
            border.color: AppTheme.outlineVariant
        }
        Material.background: AppTheme.surface
        Material.foreground: AppTheme.onSurface
        contentItem: ColumnLayout {
            spacing: AppTheme.spacingSmall
            Label {
                objectName: "linkWarning"
                Layout.fillWidth: true
                Layout.bottomMargin: AppTheme.spacing
                // Off Wi-Fi and off the wire the transfer may cost mobile data.
                visible: !root.controller.onWifiOrWire
                text: qsTr("backup_netdisk_wifi")
                wrapMode: Text.Wrap
                color: AppTheme.error
            }
            Button {
                objectName: "syncUpload"
                Layout.fillWidth: true
                flat: true
                font.capitalization: Font.MixedCase
                text: qsTr("backup_netdisk_upload").replace("@name", actionDialog.name)
                onClicked: {
                    actionDialog.close();
                    root.controller.upload(actionDialog.row);
                }
            }
            Button {
                objectName: "syncDownload"
                Layout.fillWidth: true
                flat: true
                font.capitalization: Font.MixedCase
                text: qsTr("backup_netdisk_download").replace("@name", actionDialog.name)
                onClicked: {
                    actionDialog.close();
                    root.controller.download(actionDialog.row);
                }
            }
            Button {
                objectName: "syncCancel"
                Layout.fillWidth: true
                flat: true
                font.capitalization: Font.MixedCase
                text: qsTr("common_cancel")
                onClicked: actionDialog.reject()
            }
        }
    }

    Confirm {
        id: restartDialog
        objectName: "restartDialog"
        property bool canCancel: false
        closePolicy: Popup.NoAutoClose
        footer: DialogButtonBox {
            // No backdrop of its own: the dialog's rounded one shows through.
            background: Item {
            }
            Button {
                visible: restartDialog.canCancel
                flat: true
                text: qsTr("common_cancel")
                onClicked: restartDialog.reject()
            }
            Button {
                objectName: "restartNow"
                flat: true
                text: qsTr("backup_restore_reboot")
                Material.foreground: AppTheme.error
                onClicked: root.controller.quitForRestart()
            }
        }
    }

    Connections {
        target: root.controller
        function onRestartAsked(message: string, canCancel: bool): void {
            restartDialog.text = message;
            restartDialog.canCancel = canCancel;
            restartDialog.open();
        }
    }
}
