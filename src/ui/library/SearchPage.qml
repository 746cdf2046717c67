pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Library
import Reader.Router

// Where a search starts: the keyword field, keyword history, sources, engines and the
// library's books that match.
Page {
    id: root
    objectName: "searchPage"

    property string routeName: ""
    property int routeId: 0
    required property SearchLogic controller
    readonly property SearchLogic logic: root.controller

    Component.onCompleted: root.logic.ready()

    Shortcut {
        sequences: ["Ctrl+F", "/"]
        enabled: !field.inputFocused
        onActivated: field.input.forceActiveFocus()
    }

    Connections {
        target: root.logic
        function onFieldTextRequested(text: string) {
            if (field.text !== text)
                field.text = text;
        }
        function onFocusRequested() {
            field.input.forceActiveFocus();
        }
    }

    background: Rectangle {
        color: AppTheme.surface
    }
    header: Rectangle {
        color: AppTheme.appBarColor
        implicitHeight: bar.implicitHeight + 8
        RowLayout {
            id: bar
            anchors.fill: parent
            anchors.topMargin: AppTheme.spacingSmall
            anchors.bottomMargin: AppTheme.spacingSmall
            anchors.rightMargin: AppTheme.spacing
            ToolButton {
                contentItem: Icon {
                    name: "arrow_back"
                }
                Accessible.name: qsTr("common_back")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: Router.pop(undefined)
            }
            RTextField {
                id: field
                objectName: "keywordField"
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                hint: qsTr("search_hint")
                onEdited: text => root.logic.onChanged(text)
                onCleared: root.logic.onClear()
                onSubmitted: root.logic.search()
                Keys.onEscapePressed: {
                    field.text = "";
                    root.logic.onClear();
                }
            }
            ToolButton {
                objectName: "searchButton"
                contentItem: Icon {
                    name: "search"
                }
                Accessible.name: qsTr("common_search")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("common_search")
                onClicked: root.logic.search()
            }
        }
    }

    // Keyword history while the field is empty.
    Flickable {
        objectName: "keywordView"
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLarge
        visible: root.logic.keyword.length === 0 && root.logic.hotKeywords.length > 0
        contentHeight: history.implicitHeight
        clip: true
        ColumnLayout {
            id: history
            width: parent.width
            spacing: AppTheme.spacing
            Label {
                text: qsTr("search_hot")
                font.bold: true
            }
            Flow {
                Layout.fillWidth: true
                spacing: AppTheme.spacing
                Repeater {
                    model: root.logic.hotKeywords
                    TagWidget {
                        required property string modelData
                        text: modelData
                        tappable: true
                        onTapped: root.logic.setField(modelData)
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    text: qsTr("search_recent")
                    font.bold: true
                }
                Button {
                    flat: true
                    text: qsTr("search_clear")
                    font.pixelSize: AppTheme.fontSmall
                    palette.buttonText: "red"
                    onClicked: root.logic.cleanKeywords()
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: AppTheme.spacing
                Repeater {
                    model: root.logic.recentKeywords
                    RowLayout {
                        id: chip
                        required property string modelData
                        spacing: 2
                        TagWidget {
                            text: chip.modelData
                            tappable: true
                            onTapped: root.logic.setField(chip.modelData)
                        }
                        ToolButton {
                            contentItem: Icon {
                                name: "close"
                                font.pixelSize: AppTheme.iconSmall
                            }
                            padding: 0
                            implicitWidth: 20
                            implicitHeight: 20
                            Accessible.name: qsTr("common_delete")
                            ToolTip.visible: hovered && Accessible.name.length > 0
                            ToolTip.text: Accessible.name
                            onClicked: root.logic.removeKeyword(chip.modelData)
                        }
                    }
                }
            }
        }
    }

    // Nothing typed and no history.
    ColumnLayout {
        objectName: "emptyView"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        visible: root.logic.keyword.length === 0 && root.logic.hotKeywords.length === 0
        spacing: AppTheme.spacingMedium
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("common_search")
            font.pixelSize: AppTheme.fontHeadline
            font.bold: true
        }
        Label {
            objectName: "emptyTips"
            Layout.fillWidth: true
            visible: root.logic.activeCount === 0
            text: qsTr("search_emptyTips")
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Button {
                objectName: "addSourceButton"
                visible: root.logic.activeCount === 0
                text: qsTr("discovery_addSource")
                onClicked: root.logic.toSourcePage()
            }
            Label {
                visible: root.logic.activeCount === 0
                text: "OR"
            }
            Button {
                text: qsTr("search_do")
                onClicked: field.input.forceActiveFocus()
            }
        }
    }

    // Sources, engines and matching books for the typed text.
    ColumnLayout {
        objectName: "promptView"
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLarge
        visible: root.logic.keyword.length > 0
        spacing: AppTheme.spacingSmall
        SectionHeader {
            Layout.fillWidth: true
            title: qsTr("search_source")
            note: qsTr("search_sourceTips")
        }
        RowLayout {
            Label {
                text: qsTr("search_chooseType") + ":"
            }
            Repeater {
                model: root.logic.types
                CheckBox {
                    id: typeChip
                    required property int type
                    required checked
                    text: qsTr("book_types_type_" + typeChip.type)
                    onToggled: root.logic.setTypeChecked(typeChip.type, typeChip.checked)
                }
            }
        }
        GridLayout {
            Layout.fillWidth: true
            columns: width > 720 ? 2 : 1
            ItemDelegate {
                objectName: "allSourcesRow"
                Layout.fillWidth: true
                text: qsTr("search_tips_allSources") + "  " + root.logic.sourceTips
                contentItem: IconText {
                    iconName: "chevron_right"
                    iconAfter: true
                    leftAligned: true
                }
                onClicked: root.logic.search()
            }
            ItemDelegate {
                objectName: "chosenSourcesRow"
                Layout.fillWidth: true
                visible: root.logic.activeCount > 0
                text: qsTr("search_tips_specifySources") + "  " + root.logic.specifyTips
                contentItem: IconText {
                    iconName: "chevron_right"
                    iconAfter: true
                    leftAligned: true
                }
                onClicked: root.logic.specifySearch()
            }
        }
        SectionHeader {
            Layout.fillWidth: true
            visible: root.logic.engines.count > 0
            title: qsTr("search_engine")
            note: qsTr("search_engineTips")
        }
        GridLayout {
            Layout.fillWidth: true
            visible: root.logic.engines.count > 0
            columns: Math.max(2, Math.floor(width / 240))
            Repeater {
                model: root.logic.engines
                ItemDelegate {
                    id: engine
                    required property string name
                    required property int index
                    Layout.fillWidth: true
                    text: qsTr("search_using") + " " + engine.name + qsTr("search_trail")
                    contentItem: IconText {
                        iconName: "chevron_right"
                        iconAfter: true
                        leftAligned: true
                    }
                    onClicked: root.logic.toEngine(engine.index)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            visible: root.logic.books.count > 0 || root.logic.editing
            SectionHeader {
                Layout.fillWidth: true
                title: qsTr("search_books")
            }
            Button {
                objectName: "editButton"
                flat: true
                text: root.logic.editing ? qsTr("common_exit") : qsTr("common_edit")
                onClicked: root.logic.toggleEdit()
            }
        }
        ListView {
            id: prompt
            objectName: "matchingBooks"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: AppTheme.spacing
            keyNavigationEnabled: true
            model: root.logic.books
            ScrollBar.vertical: ScrollBar {
            }
            Keys.onReturnPressed: root.logic.openBook(prompt.currentIndex)
            delegate: BookRow {
                id: bookRow
                required property int index
                required property string bookUrl
                width: ListView.view.width
                highlighted: ListView.isCurrentItem && ListView.view.activeFocus
                isEdit: root.logic.editing
                isSelected: root.logic.selection.length >= 0 && root.logic.isSelected(bookRow.bookUrl)
                tapHandled: true
                longPressHandled: true
                onTapped: root.logic.openBook(bookRow.index)
                onLongPressed: root.logic.toggleEdit()
                onMenuChosen: key => root.logic.onAction(bookRow.index, key)
            }
        }
    }

    // The operations on the selected books.
    footer: Pane {
        objectName: "editPanel"
        visible: root.logic.editing
        padding: AppTheme.spacingSmall
        background: Rectangle {
            color: AppTheme.surface
            border.color: AppTheme.outlineVariant
        }
        Flow {
            width: parent.width
            spacing: AppTheme.spacingSmall
            Button {
                objectName: "selectAllButton"
                flat: true
                text: qsTr(root.logic.allSelected ? "source_deselect" : "source_select") + (root.logic.selection.length > 0 ? " (" + root.logic.selection.length + ")" : "")
                onClicked: root.logic.toggleSelection()
            }
            Repeater {
                model: [{
                        "key": "share",
                        "label": "shelf_export"
                    }, {
                        "key": "export",
                        "label": "shelf_exportFile"
                    }, {
                        "key": "delete",
                        "label": "common_delete"
                    }, {
                        "key": "shiftOut",
                        "label": "shelf_shiftOut"
                    }, {
                        "key": "move",
                        "label": "shelf_moveTo"
                    }]
                delegate: Button {
                    id: action
                    required property var modelData
                    objectName: "selection_" + action.modelData.key
                    flat: true
                    enabled: root.logic.selection.length > 0
                    text: qsTr(action.modelData.label)
                    onClicked: {
                        const key = action.modelData.key;
                        if (key === "share")
                            root.logic.shareSelection();
                        else if (key === "export")
                            root.logic.exportSelection();
                        else if (key === "delete")
                            root.logic.removeSelection();
                        else if (key === "shiftOut")
                            root.logic.shiftOutSelection();
                        else
                            root.logic.moveSelection();
                    }
                }
            }
            Button {
                flat: true
                contentItem: Icon {
                    name: "close"
                }
                Accessible.name: qsTr("common_close")
                onClicked: root.logic.changeEdit()
            }
        }
    }
}
