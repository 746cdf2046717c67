pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Backup

// Adds or edits one WebDAV account: name, address, user and password; "test" tries the
// fields without saving and shows the outcome under them.
Dialog {
    id: root
    objectName: "webdavDialog"

    required property BackupLogic controller
    property int row: -1
    readonly property bool inClear: urlField.text.trim().toLowerCase().startsWith("http://")

    function openFor(row: int): void {
        root.row = row;
        const account = root.controller.accountAt(row);
        nameField.text = account[0];
        urlField.text = account[1];
        userField.text = account[2];
        passwordField.text = account[3];
        root.controller.clearTest();
        root.open();
        nameField.forceActiveFocus();
    }

    modal: true
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 600) - 48, 520)
    title: qsTr(root.row >= 0 ? "common_edit" : "common_add") + " WebDAV"
    closePolicy: Popup.CloseOnEscape
    Material.background: AppTheme.surface
    Material.foreground: AppTheme.onSurface
    background: Rectangle {
        color: AppTheme.surface
        radius: 24
        border.color: AppTheme.outlineVariant
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacing
        TextField {
            id: nameField
            objectName: "webdavName"
            Layout.fillWidth: true
            placeholderText: qsTr("common_name")
            KeyNavigation.tab: urlField
        }
        TextField {
            id: urlField
            objectName: "webdavUrl"
            Layout.fillWidth: true
            placeholderText: qsTr("backup_webdav_serverHint")
            inputMethodHints: Qt.ImhUrlCharactersOnly
            KeyNavigation.tab: userField
        }
        Label {
            objectName: "webdavInClear"
            Layout.fillWidth: true
            visible: root.inClear
            text: qsTr("backup_webdav_inClear")
            color: AppTheme.error
            font.pixelSize: AppTheme.fontSmall
            wrapMode: Text.Wrap
        }
        TextField {
            id: userField
            objectName: "webdavUser"
            Layout.fillWidth: true
            placeholderText: qsTr("common_username")
            KeyNavigation.tab: passwordField
        }
        TextField {
            id: passwordField
            objectName: "webdavPassword"
            Layout.fillWidth: true
            placeholderText: qsTr("common_password")
            echoMode: TextInput.Password
            passwordCharacter: "\u2022"
        }
        Label {
            objectName: "webdavTestResult"
            Layout.fillWidth: true
            visible: text.length > 0 || root.controller.testing
            text: root.controller.testing ? qsTr("common_loading") : root.controller.testResult
            color: root.controller.testPassed ? AppTheme.primary : AppTheme.error
            wrapMode: Text.Wrap
        }
    }

    footer: DialogButtonBox {
        Button {
            flat: true
            text: qsTr("common_close")
            onClicked: root.reject()
        }
        Button {
            objectName: "webdavTest"
            flat: true
            enabled: !root.controller.testing
            text: qsTr("backup_netdisk_testLink")
            onClicked: root.controller.testAccount(nameField.text, urlField.text, userField.text, passwordField.text)
        }
        Button {
            objectName: "webdavSave"
            flat: true
            text: qsTr("common_commit")
            onClicked: root.accept()
        }
    }
    onAccepted: root.controller.saveAccount(root.row, nameField.text, urlField.text, userField.text, passwordField.text)
}
