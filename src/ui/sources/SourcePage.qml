pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Router
import Reader.Shared
import Reader.Sources

// The book-source list: search, filters, groups, an edit mode over a selection, detection and
// speed test, imports.
Page {
    id: root
    objectName: "sourcePage"

    required property SourceLogic controller
    property string routeName
    property int routeId

    focus: true
    background: Rectangle {
        color: AppTheme.background
    }

    function selectAll() {
        if (!root.controller.editMode)
            root.controller.toggleEdit();
        if (root.controller.selectedCount < root.controller.sourceCount)
            root.controller.toggleSelectAll();
    }

    Shortcut {
        sequence: "Ctrl+A"
        onActivated: root.selectAll()
    }
    Shortcut {
        sequence: "Delete"
        enabled: root.controller.editMode && root.controller.selectedCount > 0
        onActivated: deleteDialog.open()
    }
    Shortcut {
        sequence: "Ctrl+F"
        onActivated: search.input.forceActiveFocus()
    }

    header: ToolBar {
        Material.foreground: AppTheme.onSurface
        background: Rectangle {
            color: AppTheme.appBarColor
        }
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 6
                spacing: AppTheme.spacingSmall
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
                    id: search
                    objectName: "sourceSearch"
                    Layout.fillWidth: true
                    hint: qsTr("source_hint")
                    text: root.controller.keyword
                    onEdited: text => root.controller.setKeyword(text)
                    onCleared: root.controller.clearKeyword()
                }
                ToolButton {
                    objectName: "filterButton"
                    contentItem: Icon {
                        name: "menu"
                    }
                    Accessible.name: qsTr("shelf_filter_title")
                    ToolTip.visible: hovered && Accessible.name.length > 0
                    ToolTip.text: Accessible.name
                    highlighted: root.controller.filterShown
                    onClicked: root.controller.toggleFilterShow()
                }
                ToolButton {
                    objectName: "pageMenuButton"
                    text: "+"
                    font.pixelSize: AppTheme.fontTitleLarge
                    Accessible.name: qsTr("common_moreCommand")
                    ToolTip.visible: hovered && Accessible.name.length > 0
                    ToolTip.text: Accessible.name
                    onClicked: pageMenu.popup(this, 0, height)
                }
            }
            ProgressBar {
                objectName: "detectProgress"
                Layout.fillWidth: true
                visible: root.controller.progress > 0 && root.controller.progress < 1
                value: root.controller.progress
            }
        }
    }

    Menu {
        id: pageMenu
        objectName: "pageMenu"
        background: Rectangle {
            implicitWidth: 220
            color: AppTheme.surface
            border.color: AppTheme.outlineVariant
            radius: 8
        }
        Repeater {
            model: ["common_manage", "source_create", "source_group", "source_detectUndo", "source_merge_commit", "common_qrImport", "common_netImport", "common_localImport", "common_help"]
            delegate: MenuItem {
                required property string modelData
                text: modelData === "common_manage" && root.controller.editMode ? qsTr("common_exitManage") : qsTr(modelData)
                onTriggered: root.controller.pageAction(modelData)
            }
        }
    }

    Menu {
        id: rowMenu
        objectName: "rowMenu"
        property string url: ""
        property string name: ""
        property bool pinned: false
        property bool loginUsable: false
        background: Rectangle {
            implicitWidth: 200
            color: AppTheme.surface
            border.color: AppTheme.outlineVariant
            radius: 8
        }
        MenuItem {
            text: rowMenu.pinned ? qsTr("common_unpin") : qsTr("common_pin")
            onTriggered: root.controller.rowAction(rowMenu.url, "common_pin")
        }
        MenuItem {
            visible: rowMenu.loginUsable
            height: visible ? implicitHeight : 0
            text: qsTr("source_toLogin")
            onTriggered: root.controller.rowAction(rowMenu.url, "source_toLogin")
        }
        Repeater {
            model: ["common_edit", "common_explore", "source_debug", "source_disableDiscovery", "common_delete"]
            delegate: MenuItem {
                required property string modelData
                // The discovery entry says what choosing it does.
                text: modelData === "source_disableDiscovery" && !rowMenu.discoveryOn ? qsTr("source_enableDiscovery") : qsTr(modelData)
                onTriggered: {
                    if (modelData === "common_delete") {
                        // Asked first, as the delete of a selection is.
                        deleteOneDialog.url = rowMenu.url;
                        deleteOneDialog.name = rowMenu.name;
                        deleteOneDialog.open();
                    } else {
                        root.controller.rowAction(rowMenu.url, modelData);
                    }
                }
            }
        }
        property bool discoveryOn: false
    }

    Item {
        id: body
        anchors.fill: parent
        clip: true

        EmptyLoadingIndicator {
            visible: root.controller.sourceCount === 0 && root.controller.listLoading
            anchors.centerIn: parent
        }

        ColumnLayout {
            objectName: "emptyView"
            visible: root.controller.sourceCount === 0 && !root.controller.listLoading
            anchors.centerIn: parent
            width: Math.min(parent.width - 32, 420)
            spacing: AppTheme.spacingMedium
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("home_source")
                font.pixelSize: AppTheme.fontHeadline
                font.bold: true
                color: AppTheme.onBackground
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("source_tips")
                color: AppTheme.onSurfaceVariant
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Button {
                    flat: true
                    text: qsTr("common_localImport")
                    onClicked: fileDialog.open()
                }
                Button {
                    flat: true
                    text: qsTr("common_netImport")
                    onClicked: urlDialog.open()
                }
                Button {
                    flat: true
                    text: qsTr("common_qrImport")
                    onClicked: qrDialog.open()
                }
            }
        }

        // Lines of cells in a TableView: it keeps the cells scrolled out for the cells scrolled in,
        // so thousands of sources scroll without making a row per frame. With the keys, the arrows
        // move the current source across lines, Home and End go to the first and last, Enter
        // opens it, Space ticks it while selecting and the menu key opens its menu.
        TableView {
            id: grid
            objectName: "sourceGrid"
            anchors.fill: parent
            visible: root.controller.sourceCount > 0
            activeFocusOnTab: true
            readonly property int count: root.controller.sourceCount
            // The source the keys act on (its place in the list).
            property int current: 0
            readonly property int columns: Math.max(1, Math.floor(width / 380))
            readonly property real cellWidth: width / columns
            readonly property real cellHeight: 54
            model: SourceGridModel {
                source: root.controller.model
                columns: grid.columns
            }
            columnWidthProvider: () => grid.cellWidth
            rowHeightProvider: () => grid.cellHeight
            onCellWidthChanged: grid.forceLayout()
            onCountChanged: grid.current = Math.max(0, Math.min(grid.current, grid.count - 1))

            function cellOf(index: int): point {
                return Qt.point(index % grid.columns, Math.floor(index / grid.columns));
            }
            // Makes source `index` (clamped to the list) the current one and scrolls it into view.
            function moveTo(index: int): void {
                if (grid.count === 0)
                    return;
                grid.current = Math.max(0, Math.min(grid.count - 1, index));
                grid.positionViewAtCell(grid.cellOf(grid.current), TableView.Contain);
            }
            Keys.onPressed: event => {
                const cell = grid.itemAtCell(grid.cellOf(grid.current));
                switch (event.key) {
                case Qt.Key_Left:
                    grid.moveTo(grid.current - 1);
                    break;
                case Qt.Key_Right:
                    grid.moveTo(grid.current + 1);
                    break;
                case Qt.Key_Up:
                    if (grid.current >= grid.columns)
                        grid.moveTo(grid.current - grid.columns);
                    break;
                case Qt.Key_Down:
                    if (grid.current + grid.columns < grid.count)
                        grid.moveTo(grid.current + grid.columns);
                    else if (Math.floor(grid.current / grid.columns) < Math.floor((grid.count - 1) / grid.columns))
                        grid.moveTo(grid.count - 1);
                    break;
                case Qt.Key_Home:
                    grid.moveTo(0);
                    break;
                case Qt.Key_End:
                    grid.moveTo(grid.count - 1);
                    break;
                case Qt.Key_Return:
                case Qt.Key_Enter:
                    if (cell)
                        root.controller.tap(cell["url"]);
                    break;
                case Qt.Key_Space:
                    if (!root.controller.editMode || !cell)
                        return;
                    root.controller.check(cell["url"], !cell["checked"]);
                    break;
                case Qt.Key_Menu:
                    if (cell)
                        cell["openMenu"]();
                    break;
                default:
                    return;
                }
                event.accepted = true;
            }
            // Room under the last line for the detect button.
            bottomMargin: 100
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
                interactive: true
            }
            delegate: Item {
                id: cell
                required property int row
                required property int column
                required property string url
                required property string name
                required property string group
                required property bool enabled
                required property bool exploreUsable
                required property bool discoveryOn
                required property color signalColor
                required property string healthText
                required property color healthColor
                required property bool checked
                required property bool pinned
                required property bool loginUsable
                readonly property int index: cell.row * grid.columns + cell.column
                // The last line's cells past the last source.
                visible: cell.url.length > 0
                TableView.onReused: sourceRow.rebind()

                function openMenu(): void {
                    rowMenu.url = cell.url;
                    rowMenu.name = cell.name;
                    rowMenu.pinned = cell.pinned;
                    rowMenu.loginUsable = cell.loginUsable;
                    rowMenu.discoveryOn = cell.discoveryOn;
                    rowMenu.popup(cell, 24, cell.height / 2);
                }

                // The current source while the list has the keys.
                Rectangle {
                    objectName: "currentMark"
                    visible: grid.activeFocus && cell.index === grid.current
                    anchors.fill: parent
                    anchors.margins: 1
                    radius: 6
                    color: "transparent"
                    border.width: 2
                    border.color: AppTheme.primary
                    z: 1
                }
                SourceRow {
                    id: sourceRow
                    anchors.fill: parent
                    anchors.margins: 2
                    url: cell.url
                    name: cell.name
                    group: cell.group
                    enabled: cell.enabled
                    exploreUsable: cell.exploreUsable
                    signalColor: cell.signalColor
                    healthText: cell.healthText
                    healthColor: cell.healthColor
                    checked: cell.checked
                    showCheck: root.controller.editMode
                    showHealth: true
                    showMore: true
                    onTapped: {
                        grid.current = cell.index;
                        root.controller.tap(cell.url);
                    }
                    onCheckChanged: value => root.controller.check(cell.url, value)
                    onSwitched: value => root.controller.toggle(cell.url, value)
                    onMenuAsked: (x, y) => {
                        grid.current = cell.index;
                        rowMenu.url = cell.url;
                        rowMenu.name = cell.name;
                        rowMenu.pinned = cell.pinned;
                        rowMenu.loginUsable = cell.loginUsable;
                        rowMenu.discoveryOn = cell.discoveryOn;
                        rowMenu.popup();
                    }
                }
            }
        }

        // A press on the list takes the keys from the search field (Ctrl+A and Delete then act on
        // the sources) and goes on to the row under it.
        MouseArea {
            anchors.fill: grid
            visible: grid.visible
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressed: mouse => {
                grid.forceActiveFocus();
                mouse.accepted = false;
            }
        }

        FilterPanel {
            objectName: "filterPanel"
            model: root.controller.filters
            width: parent.width
            y: root.controller.filterShown ? 0 : -root.height
            visible: y > -root.height
            Behavior on y  {
                NumberAnimation {
                    duration: 300
                }
            }
        }

        RoundButton {
            objectName: "detectButton"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 20
            width: Math.max(64, implicitContentWidth + 28)
            height: 64
            text: qsTr("source_detect")
            font.pixelSize: AppTheme.fontSmall
            Material.foreground: AppTheme.onPrimaryContainer
            background: Rectangle {
                radius: 32
                color: AppTheme.primaryContainer
                border.color: AppTheme.outlineVariant
            }
            onClicked: detectMenu.open()
            BusyIndicator {
                anchors.fill: parent
                visible: root.controller.detecting
                running: visible
            }
        }
    }

    footer: Pane {
        Material.foreground: AppTheme.onSurface
        visible: root.controller.detecting || root.controller.editMode
        padding: 6
        background: Rectangle {
            color: AppTheme.surface
            border.color: AppTheme.outlineVariant
        }
        ColumnLayout {
            anchors.fill: parent
            spacing: AppTheme.spacingSmall
            Label {
                objectName: "statisticStrip"
                visible: root.controller.detecting
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.fontLabel
                text: root.controller.statisticText
                color: AppTheme.onSurfaceVariant
            }
            Flow {
                objectName: "editPanel"
                visible: root.controller.editMode
                Layout.fillWidth: true
                spacing: 2
                readonly property bool any: root.controller.selectedCount > 0
                Button {
                    flat: true
                    text: (root.controller.selectedCount < root.controller.sourceCount ? qsTr("source_select") : qsTr("source_deselect")) + (root.controller.selectedCount > 0 ? " (" + root.controller.selectedCount + ")" : "")
                    onClicked: root.controller.toggleSelectAll()
                }
                Button {
                    flat: true
                    enabled: parent.any
                    text: qsTr("common_delete")
                    onClicked: deleteDialog.open()
                }
                Button {
                    flat: true
                    enabled: parent.any
                    text: root.controller.selectionIsEnabled ? qsTr("common_disable") : qsTr("common_enable")
                    onClicked: root.controller.toggleEnabledForSelection()
                }
                Button {
                    flat: true
                    enabled: parent.any
                    text: root.controller.discoveryIsEnabled ? qsTr("source_disableDiscovery") : qsTr("source_enableDiscovery")
                    onClicked: root.controller.toggleDiscoveryForSelection()
                }
                Button {
                    flat: true
                    enabled: parent.any
                    text: qsTr("source_inspect") + (root.controller.measuring ? " \u2026" : "")
                    onClicked: root.controller.measureSelection()
                }
                Button {
                    flat: true
                    text: qsTr("source_detect")
                    contentItem: IconText {
                        iconName: root.controller.detecting ? "pause" : ""
                    }
                    onClicked: root.controller.detectOrPause()
                }
                Button {
                    flat: true
                    visible: root.controller.detecting
                    text: qsTr("source_terminate")
                    onClicked: root.controller.terminateDetection()
                }
                Button {
                    flat: true
                    text: qsTr("shelf_moveTo")
                    onClicked: root.controller.moveSelection()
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

    // --- dialogs (the service's own questions are the app's dialog host's) ---
    DeleteSelectionDialog {
        id: deleteDialog
        count: root.controller.selectedCount
        onAccepted: root.controller.removeSelection()
    }

    DeleteSourceDialog {
        id: deleteOneDialog
        onAccepted: root.controller.rowAction(deleteOneDialog.url, "common_delete")
    }

    DetectMenuDialog {
        id: detectMenu
        controller: root.controller
    }

    ImportUrlDialog {
        id: urlDialog
        onAccepted: root.controller.importUrl(urlDialog.url.trim())
    }

    SourceHelpDialog {
        id: helpDialog
    }

    FilePicker {
        id: fileDialog
        objectName: "sourceFilePicker"
        title: qsTr("common_localImport")
        nameFilters: ["json, txt (*.json *.txt)"]
        onPicked: urls => root.controller.importFile(urls[0])
    }

    FilePicker {
        id: qrDialog
        objectName: "sourceQrPicker"
        title: qsTr("common_qrImport")
        nameFilters: ["*.png *.jpg *.jpeg *.bmp *.gif *.webp"]
        onPicked: urls => root.controller.importQrImage(urls[0])
    }

    SourceGroupSheet {
        id: groupSheet
        controller: root.controller
        width: root.width
        height: root.height * 0.8
    }

    Connections {
        target: root.controller
        function onGroupSheetAsked(groups: QtObject) {
            groupSheet.show(groups as SourceGroupLogic);
        }
        function onGroupsAnswered() {
            groupSheet.dismiss();
        }
        function onUrlDialogAsked() {
            urlDialog.url = "";
            urlDialog.open();
        }
        function onFileDialogAsked() {
            fileDialog.open();
        }
        function onQrDialogAsked() {
            qrDialog.open();
        }
        function onHelpAsked() {
            helpDialog.open();
        }
    }
}
