pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Rules

// The page every rule list shares: the "+" menu, the rows with their selection and menus, the
// edit panel, the URL and local imports with a look at what they hold before storing.
Page {
    id: root

    required property RuleListBase controller
    // The body of one row; it gets the row's values as `row`, its index as `rowIndex` and the
    // list as `controller` (the title item and the extra edit button get `controller` too).
    property Component rowBody
    // The row menu: [{action, label}]; an entry with `flag` shows `labelOn` while the row's flag is on.
    property var rowMenu: []
    // In place of the title (the replace rules' search field).
    property Component titleItem: null
    // A line above the rows while there are any.
    property Component banner: null
    // An extra button of the edit panel.
    property Component extraEditButton: null
    // Inside another page (the reader's chapter panel): no back button, no window-wide keys, no background.
    property bool compact: false

    background: Rectangle {
        color: root.compact ? "transparent" : AppTheme.background
    }

    Shortcut {
        sequence: "Ctrl+A"
        enabled: !root.compact
        onActivated: {
            if (!root.controller.editMode)
                root.controller.toggleEdit();
            root.controller.toggleSelectAll();
        }
    }
    Shortcut {
        sequence: "Del"
        enabled: !root.compact && root.controller.selectedCount > 0
        onActivated: deleteDialog.open()
    }
    Shortcut {
        sequence: "Esc"
        enabled: !root.compact
        onActivated: root.controller.editMode ? root.controller.changeEdit() : root.controller.leave()
    }

    Connections {
        target: root.controller
        function onAskImport() {
            importDialog.open();
        }
    }

    header: ToolBar {
        Material.background: AppTheme.appBarColor
        Material.foreground: AppTheme.onSurface
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: AppTheme.spacingSmall
            ToolButton {
                visible: !root.compact
                contentItem: Icon {
                    name: "arrow_back"
                    font.pixelSize: AppTheme.icon
                }
                font.pixelSize: AppTheme.fontTitle
                Accessible.name: qsTr("semantic_back")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: root.controller.leave()
            }
            Label {
                visible: root.titleItem === null
                Layout.fillWidth: true
                text: qsTr(root.controller.titleKey)
                font.pixelSize: AppTheme.fontSubtitle
                elide: Text.ElideRight
            }
            Loader {
                visible: root.titleItem !== null
                active: root.titleItem !== null
                Layout.fillWidth: true
                sourceComponent: root.titleItem
                onLoaded: item.controller = root.controller
            }
            ToolButton {
                objectName: "addMenuButton"
                contentItem: Icon {
                    name: "add"
                }
                Accessible.name: qsTr("semantic_menu")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: addMenu.popup()
                Menu {
                    id: addMenu
                    objectName: "addMenu"
                    background: Rectangle {
                        implicitWidth: 200
                        color: AppTheme.surface
                        border.color: AppTheme.outlineVariant
                        radius: 4
                    }
                    MenuItem {
                        text: qsTr(root.controller.editMode ? "common_exitManage" : "common_manage")
                        onTriggered: root.controller.toggleEdit()
                    }
                    MenuItem {
                        visible: root.controller.addKey !== ""
                        height: visible ? implicitHeight : 0
                        text: qsTr(root.controller.addKey)
                        onTriggered: root.controller.addRule()
                    }
                    MenuItem {
                        text: qsTr("common_qrImport")
                        onTriggered: root.controller.qrImport()
                    }
                    MenuItem {
                        text: qsTr("common_netImport")
                        onTriggered: urlDialog.open()
                    }
                    MenuItem {
                        text: qsTr("common_localImport")
                        onTriggered: localDialog.open()
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            visible: list.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyLoadingIndicator {
                anchors.centerIn: parent
                visible: root.controller.loading
            }
            ColumnLayout {
                objectName: "emptyView"
                anchors.centerIn: parent
                visible: !root.controller.loading
                spacing: AppTheme.spacingMedium
                Label {
                    text: qsTr("common_emptyCan")
                    Layout.alignment: Qt.AlignHCenter
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Button {
                        text: qsTr("common_netImport")
                        flat: true
                        onClicked: urlDialog.open()
                    }
                    Button {
                        text: qsTr("common_qrImport")
                        flat: true
                        onClicked: root.controller.qrImport()
                    }
                    Button {
                        visible: root.controller.addKey !== ""
                        text: qsTr(root.controller.addKey)
                        flat: true
                        onClicked: root.controller.addRule()
                    }
                }
            }
        }

        Loader {
            Layout.fillWidth: true
            active: root.banner !== null && list.count > 0
            visible: active
            sourceComponent: root.banner
        }

        ListView {
            id: list
            objectName: "ruleList"
            visible: list.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.controller.rows
            ScrollBar.vertical: ScrollBar {
            }
            delegate: ItemDelegate {
                id: rowItem
                required property int index
                required property var model
                width: ListView.view.width
                highlighted: rowItem.model.selected && root.controller.editMode
                onClicked: root.controller.tapRow(rowItem.index)
                // Takes the right button's press for itself: the row would take it as a click,
                // which switches or selects the rule.
                MouseArea {
                    anchors.fill: parent
                    z: 1
                    acceptedButtons: Qt.RightButton
                    onClicked: rowMenuView.popup()
                }
                contentItem: RowLayout {
                    spacing: AppTheme.spacing
                    CheckBox {
                        visible: root.controller.editMode
                        checked: rowItem.model.selected
                        onToggled: root.controller.checkRow(rowItem.index, checked)
                    }
                    Loader {
                        Layout.fillWidth: true
                        sourceComponent: root.rowBody
                        onLoaded: {
                            item.controller = root.controller;
                            item.row = Qt.binding(() => rowItem.model);
                            item.rowIndex = Qt.binding(() => rowItem.index);
                        }
                    }
                    ToolButton {
                        contentItem: Icon {
                            name: "more_vert"
                        }
                        Accessible.name: qsTr("common_moreMenu")
                        ToolTip.visible: hovered && Accessible.name.length > 0
                        ToolTip.text: Accessible.name
                        onClicked: rowMenuView.popup()
                    }
                }
                Menu {
                    id: rowMenuView
                    objectName: "ruleRowMenu"
                    background: Rectangle {
                        implicitWidth: 160
                        color: AppTheme.surface
                        border.color: AppTheme.outlineVariant
                        radius: 4
                    }
                    Repeater {
                        model: root.rowMenu
                        MenuItem {
                            required property var modelData
                            text: qsTr(modelData.flag && rowItem.model[modelData.flag] ? modelData.labelOn : modelData.label)
                            onTriggered: root.controller.rowAction(rowItem.index, modelData.action)
                        }
                    }
                }
            }
        }

        Pane {
            objectName: "editPanel"
            Layout.fillWidth: true
            visible: root.controller.editMode
            background: Rectangle {
                color: AppTheme.surfaceVariant
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: AppTheme.spacingSmall
                Button {
                    objectName: "selectAllButton"
                    flat: true
                    text: qsTr(root.controller.allSelected ? "source_deselect" : "source_select") + (root.controller.selectedCount > 0 ? " (" + root.controller.selectedCount + ")" : "")
                    onClicked: root.controller.toggleSelectAll()
                }
                Button {
                    objectName: "deleteButton"
                    flat: true
                    enabled: root.controller.selectedCount > 0
                    text: qsTr("common_delete")
                    onClicked: deleteDialog.open()
                }
                Loader {
                    sourceComponent: root.extraEditButton
                    onLoaded: item.controller = root.controller
                }
                Button {
                    flat: true
                    text: qsTr("common_export")
                    onClicked: root.controller.exportSelection()
                }
                Button {
                    flat: true
                    text: qsTr("common_exit")
                    onClicked: root.controller.changeEdit()
                }
            }
        }
    }

    Dialog {
        id: deleteDialog
        width: Math.min(root.width - 40, 420)
        objectName: "deleteDialog"
        modal: true
        Overlay.modal: Scrim {
        }
        anchors.centerIn: Overlay.overlay
        title: qsTr("common_prompt")
        standardButtons: Dialog.Ok | Dialog.Cancel
        background: Rectangle {
            color: AppTheme.surface
            radius: 8
            border.color: AppTheme.outlineVariant
        }
        Label {
            text: qsTr("common_delete") + " (" + root.controller.selectedCount + ")"
        }
        onAccepted: root.controller.removeSelection()
    }

    Dialog {
        id: urlDialog
        objectName: "urlDialog"
        modal: true
        Overlay.modal: Scrim {
        }
        anchors.centerIn: Overlay.overlay
        width: Math.min(root.width - 40, 520)
        height: Math.min(root.height - 40, 360)
        title: qsTr("common_netImport")
        background: Rectangle {
            color: AppTheme.surface
            radius: 8
            border.color: AppTheme.outlineVariant
        }
        SingleUrlLogic {
            id: urlForm
            onCommitted: {
                root.controller.loadFromUrl(urlForm.savedUrl);
                urlDialog.close();
            }
            onCancelled: urlDialog.close()
        }
        SingleUrlForm {
            anchors.fill: parent
            form: urlForm
            label: qsTr(root.controller.urlLabelKey)
            hint: qsTr(root.controller.urlHintKey)
            tips: qsTr(root.controller.urlTipsKey)
        }
    }

    Dialog {
        id: localDialog
        width: Math.min(root.width - 40, 420)
        modal: true
        Overlay.modal: Scrim {
        }
        anchors.centerIn: Overlay.overlay
        title: qsTr("common_prompt")
        standardButtons: Dialog.Ok | Dialog.Cancel
        background: Rectangle {
            color: AppTheme.surface
            radius: 8
            border.color: AppTheme.outlineVariant
        }
        Label {
            text: qsTr("common_importTips") + "json, txt"
        }
        onAccepted: fileDialog.open()
    }

    FilePicker {
        id: fileDialog
        objectName: "ruleFilePicker"
        mode: FilePicker.OpenFiles
        nameFilters: ["json, txt (*.json *.txt)"]
        onPicked: urls => root.controller.localImport(urls)
    }

    Dialog {
        id: importDialog
        objectName: "importDialog"
        modal: true
        Overlay.modal: Scrim {
        }
        anchors.centerIn: Overlay.overlay
        width: Math.min(root.width - 40, 520)
        title: qsTr("common_prompt")
        standardButtons: Dialog.Ok | Dialog.Cancel
        background: Rectangle {
            color: AppTheme.surface
            radius: 8
            border.color: AppTheme.outlineVariant
        }
        readonly property var summary: root.controller.pendingImport
        ColumnLayout {
            width: parent.width
            Label {
                objectName: "importCount"
                text: (importDialog.summary.count ?? 0) + " \u00B7 " + qsTr(root.controller.titleKey) + ((importDialog.summary.skipped ?? 0) > 0 ? "  (-" + importDialog.summary.skipped + ")" : "")
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                maximumLineCount: 8
                elide: Text.ElideRight
                text: (importDialog.summary.names ?? []).join(", ") + ((importDialog.summary.more ?? 0) > 0 ? " \u2026" : "")
            }
            IconNote {
                visible: importDialog.summary.scripts === true
                iconName: "warning_amber"
                text: "JavaScript"
                color: AppTheme.error
            }
        }
        onAccepted: root.controller.confirmImport()
        onRejected: root.controller.cancelImport()
    }
}
