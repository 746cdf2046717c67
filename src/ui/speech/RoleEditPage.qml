pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Speech

// The editor of one role rule: name, pattern (refused while it does not compile), scope (only
// for a new rule), group, speaker and switch.
Page {
    id: root
    objectName: "roleEditPage"

    required property RoleEditLogic controller
    property string routeName: ""
    property int routeId: 0

    background: Rectangle {
        color: AppTheme.background
    }

    Shortcut {
        sequence: "Ctrl+S"
        onActivated: root.controller.submit()
    }
    Shortcut {
        sequence: "Esc"
        onActivated: root.controller.cancel()
    }

    header: ToolBar {
        Material.background: AppTheme.appBarColor
        Material.foreground: AppTheme.onSurface
        RowLayout {
            anchors.fill: parent
            ToolButton {
                contentItem: Icon {
                    name: "arrow_back"
                    font.pixelSize: AppTheme.icon
                }
                font.pixelSize: AppTheme.fontTitle
                Accessible.name: qsTr("semantic_back")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: root.controller.cancel()
            }
            Label {
                objectName: "title"
                text: root.controller.isNew ? qsTr("tts_role_add") : qsTr("tts_role_edit")
                font.pixelSize: AppTheme.fontSubtitle
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    component FieldLabel: Label {
        color: AppTheme.onSurfaceVariant
        font.pixelSize: AppTheme.fontSmall
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: form.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
        }

        ColumnLayout {
            id: form
            x: 16
            y: 16
            width: flick.width - 32
            spacing: AppTheme.spacingLarge

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                FieldLabel {
                    text: qsTr("tts_role_name")
                }
                TextField {
                    objectName: "input:name"
                    Layout.fillWidth: true
                    placeholderText: qsTr("tts_role_nameHint")
                    text: root.controller.name
                    onTextEdited: root.controller.name = text
                    Component.onCompleted: forceActiveFocus()
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                FieldLabel {
                    text: qsTr("tts_role_regex")
                }
                TextArea {
                    id: regexInput
                    objectName: "input:regex"
                    Layout.fillWidth: true
                    Layout.maximumHeight: Math.max(implicitHeight, 10 * font.pixelSize * 1.5)
                    placeholderText: qsTr("tts_role_regexHint")
                    wrapMode: TextEdit.Wrap
                    text: root.controller.regex
                    onTextChanged: if (text !== root.controller.regex)
                        root.controller.regex = text
                    Keys.onTabPressed: event => {
                        regexInput.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason);
                        event.accepted = true;
                    }
                }
                Label {
                    objectName: "regexError"
                    visible: root.controller.regexError !== ""
                    text: qsTr("tts_role_regexInvalid").replace("@reason", root.controller.regexError)
                    color: AppTheme.error
                    font.pixelSize: AppTheme.fontSmall
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Label {
                    text: qsTr("tts_role_regexHelper")
                    font.pixelSize: AppTheme.fontLabel
                    color: AppTheme.onSurfaceVariant
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                FieldLabel {
                    text: qsTr("tts_role_scope")
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    TextField {
                        objectName: "input:scope"
                        Layout.fillWidth: true
                        enabled: root.controller.isNew
                        placeholderText: qsTr("tts_role_scopeHint")
                        text: root.controller.scope
                        onTextEdited: root.controller.scope = text
                    }
                    Button {
                        objectName: "scopeCurrent"
                        visible: root.controller.isNew
                        enabled: root.controller.bookName !== ""
                        checkable: true
                        checked: root.controller.bookName !== "" && root.controller.scope === root.controller.bookName
                        flat: !checked
                        text: qsTr("tts_role_scopeCurrent")
                        onClicked: root.controller.scope = root.controller.bookName
                    }
                    Button {
                        objectName: "scopeAll"
                        visible: root.controller.isNew
                        checkable: true
                        checked: root.controller.scope === ""
                        flat: !checked
                        text: qsTr("tts_role_scopeAll")
                        onClicked: root.controller.scope = ""
                    }
                }
                Label {
                    visible: !root.controller.isNew
                    text: qsTr("tts_role_scopeFixed")
                    font.pixelSize: AppTheme.fontLabel
                    color: AppTheme.onSurfaceVariant
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                FieldLabel {
                    text: qsTr("tts_role_group")
                }
                TextField {
                    objectName: "input:group"
                    Layout.fillWidth: true
                    placeholderText: qsTr("tts_role_groupHint")
                    text: root.controller.group
                    onTextEdited: root.controller.group = text
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: qsTr("tts_role_speaker")
                    color: AppTheme.onSurface
                    Layout.fillWidth: true
                }
                // Opens the voices page to pick the speaker.
                Button {
                    objectName: "speakerButton"
                    flat: true
                    Layout.maximumWidth: form.width * 0.6
                    onClicked: root.controller.chooseSpeaker()
                    contentItem: RowLayout {
                        spacing: AppTheme.spacingSmall
                        Label {
                            objectName: "speakerName"
                            text: root.controller.speakerName !== "" ? root.controller.speakerName : qsTr("tts_role_speakerNone")
                            color: AppTheme.secondary
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Icon {
                            name: "chevron_right"
                            font.pixelSize: AppTheme.iconMedium
                            color: AppTheme.secondary
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: qsTr("common_enable")
                    color: AppTheme.onSurface
                    Layout.fillWidth: true
                }
                Switch {
                    objectName: "activateSwitch"
                    checked: root.controller.activate
                    onToggled: root.controller.activate = checked
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: AppTheme.spacingLarge
                Button {
                    objectName: "commitButton"
                    text: qsTr("common_commit")
                    highlighted: true
                    onClicked: root.controller.submit()
                }
                Button {
                    objectName: "cancelButton"
                    flat: true
                    text: qsTr("common_cancel")
                    onClicked: root.controller.cancel()
                }
            }
        }
    }
}
