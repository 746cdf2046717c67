pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Prefs
import Reader.Shared
import Reader.Mine

// The interceptor rules (URL patterns with an on/off switch) and the interception mode.
Page {
    id: root

    required property InterceptorLogic controller
    property string routeName: ""
    property int routeId: 0

    objectName: "interceptorPage"
    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr("mine_main_interceptor")
        ToolButton {
            objectName: "addMenuButton"
            contentItem: Icon {
                name: "add"
            }
            Accessible.name: qsTr("semantic_menu")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: addMenu.popup()
            Menu {
                id: addMenu
                MenuItem {
                    text: qsTr("mine_interceptor_default")
                    onTriggered: root.controller.loadDefaults()
                }
                MenuItem {
                    objectName: "addRuleItem"
                    text: qsTr("mine_interceptor_add")
                    onTriggered: editDialog.openFor(-1, "", true)
                }
            }
        }
    }

    Dialog {
        id: editDialog
        objectName: "interceptorDialog"
        property int row: -1
        property string problem: ""
        function openFor(row: int, regex: string, enabled: bool): void {
            editDialog.row = row;
            regexField.text = regex;
            enabledSwitch.checked = enabled;
            editDialog.problem = "";
            editDialog.open();
            regexField.forceActiveFocus();
        }
        function commit(): void {
            const refusal = root.controller.checkPattern(regexField.text);
            editDialog.problem = refusal.length > 0 ? qsTr(refusal) : "";
            if (refusal.length === 0)
                root.controller.saveRow(editDialog.row, regexField.text, enabledSwitch.checked);
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, root.width - 32)
        modal: true
        closePolicy: Popup.CloseOnEscape
        title: editDialog.row < 0 ? qsTr("mine_interceptor_add") : qsTr("mine_interceptor_edit")
        ColumnLayout {
            anchors.fill: parent
            TextField {
                id: regexField
                objectName: "regexField"
                Layout.fillWidth: true
                placeholderText: qsTr("interceptor_regexPlaceholder")
                onAccepted: editDialog.commit()
            }
            Switch {
                id: enabledSwitch
                text: qsTr("common_enable")
            }
            Label {
                objectName: "interceptorError"
                Layout.fillWidth: true
                visible: text.length > 0
                text: editDialog.problem.length > 0 ? editDialog.problem : root.controller.error
                color: AppTheme.error
                wrapMode: Text.Wrap
            }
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
                    onClicked: editDialog.close()
                }
                Button {
                    objectName: "interceptorCommit"
                    text: qsTr("common_commit")
                    highlighted: true
                    onClicked: editDialog.commit()
                }
            }
        }
    }
    Connections {
        target: root.controller
        function onSaved(ok: bool) {
            if (ok)
                editDialog.close();
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ListView {
                id: list
                objectName: "interceptorList"
                anchors.fill: parent
                visible: list.count > 0
                clip: true
                focus: true
                keyNavigationEnabled: true
                model: root.controller.rows
                ScrollBar.vertical: ScrollBar {
                }
                delegate: SiteRow {
                    id: row
                    required property string regex
                    required property bool ruleEnabled
                    required property int index
                    objectName: "interceptorRow"
                    implicitHeight: 52
                    letterIcon: false
                    title: row.regex
                    actions: [{
                            "action": "delete",
                            "label": "common_delete"
                        }, {
                            "action": "edit",
                            "label": "common_edit"
                        }]
                    onClicked: editDialog.openFor(row.index, row.regex, row.ruleEnabled)
                    onActed: action => {
                        if (action === "delete")
                            root.controller.removeRow(row.index);
                        else
                            editDialog.openFor(row.index, row.regex, row.ruleEnabled);
                    }
                    Switch {
                        objectName: "ruleSwitch"
                        checked: row.ruleEnabled
                        onToggled: root.controller.toggleRow(row.index)
                    }
                }
            }
            EmptyView {
                anchors.centerIn: parent
                visible: list.count === 0
                text: qsTr("common_emptyCan")
                Button {
                    text: qsTr("mine_interceptor_default")
                    onClicked: root.controller.loadDefaults()
                }
                Button {
                    objectName: "emptyAdd"
                    text: qsTr("mine_interceptor_add")
                    onClicked: editDialog.openFor(-1, "", true)
                }
            }
        }
        Pane {
            objectName: "interceptorCard"
            Layout.fillWidth: true
            Layout.margins: AppTheme.spacingMedium
            padding: AppTheme.spacingMedium
            background: Rectangle {
                radius: 12
                color: AppTheme.surfaceVariant
            }
            ColumnLayout {
                anchors.fill: parent
                Label {
                    Layout.fillWidth: true
                    text: qsTr("mine_interceptor_tips")
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.onSurfaceVariant
                }
                RowLayout {
                    Label {
                        text: qsTr("mine_interceptor_interception")
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Label {
                        text: qsTr("mine_interceptor_popupMenu")
                        color: PrefGroups.other.interception ? AppTheme.onSurfaceVariant : AppTheme.primary
                    }
                    Switch {
                        objectName: "interceptionSwitch"
                        checked: PrefGroups.other.interception
                        onToggled: PrefGroups.other.interception = checked
                    }
                    Label {
                        text: qsTr("mine_interceptor_directSearch")
                        color: PrefGroups.other.interception ? AppTheme.primary : AppTheme.onSurfaceVariant
                    }
                }
            }
        }
    }
}
