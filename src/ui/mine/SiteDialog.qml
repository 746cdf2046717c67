import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// Adds or edits a site (a name and a URL, a pin switch where shown). Closes only when the list
// reports the save as done; a refused save shows the list's error and keeps the form.
Dialog {
    id: root

    // The row being edited; -1 adds.
    property int row: -1
    property bool showTop: false
    property string error: ""
    property alias name: nameField.text
    property alias url: urlField.text
    property alias top: topSwitch.checked
    // Whether "{query}" belongs in the URL (engines).
    property bool template: false

    signal commit(int row, string name, string url, bool top)

    function openFor(row: int, name: string, url: string, top: bool): void {
        root.row = row;
        nameField.text = name;
        urlField.text = url;
        topSwitch.checked = top;
        root.problem = "";
        root.open();
        nameField.forceActiveFocus();
    }
    // The form's own refusal, before anything is saved.
    property string problem: ""

    objectName: "siteDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 32 : 420)
    modal: true
    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacing
        TextField {
            id: nameField
            objectName: "siteName"
            Layout.fillWidth: true
            placeholderText: qsTr("common_name")
            onAccepted: root.submit()
        }
        TextField {
            id: urlField
            objectName: "siteUrl"
            Layout.fillWidth: true
            placeholderText: root.template ? "https://example.com/s?q={query}" : "https://"
            inputMethodHints: Qt.ImhUrlCharactersOnly
            onAccepted: root.submit()
        }
        Switch {
            id: topSwitch
            visible: root.showTop
            text: qsTr("common_pin")
        }
        Label {
            objectName: "siteError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.problem.length > 0 ? root.problem : root.error
            color: AppTheme.error
            wrapMode: Text.Wrap
        }
    }
    function submit(): void {
        if (nameField.text.trim().length === 0) {
            root.problem = qsTr("form_nameIsRequired");
            return;
        }
        if (!/^https?:\/\/\S+$/i.test(urlField.text.trim())) {
            root.problem = qsTr("form_invalidUrl");
            return;
        }
        root.problem = "";
        root.commit(root.row, nameField.text.trim(), urlField.text.trim(), topSwitch.checked);
    }
    footer: Item {
        implicitHeight: 52
        Row {
            anchors.right: parent.right
            anchors.rightMargin: AppTheme.spacingLarge
            anchors.verticalCenter: parent.verticalCenter
            spacing: AppTheme.spacing
            Button {
                flat: true
                text: qsTr("common_cancel")
                onClicked: root.close()
            }
            Button {
                objectName: "siteCommit"
                text: qsTr("common_commit")
                highlighted: true
                onClicked: root.submit()
            }
        }
    }
    closePolicy: Popup.CloseOnEscape
}
