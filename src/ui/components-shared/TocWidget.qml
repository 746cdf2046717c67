pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// The chapter-list panel over the logic registered under `tag`: count and order, a filter,
// the list (volumes fold open and shut) and buttons to the top, the current chapter and the end.
Rectangle {
    id: root

    property string tag: ""
    property color backgroundColor: AppTheme.surface
    // Found in the controller registry on first use.
    property TocLogic logic: WidgetControllers.toc(root.tag)
    readonly property alias list: list

    color: root.backgroundColor
    implicitWidth: 360

    // The font the window gives its controls, for the plain texts of the rows.
    Label {
        id: rowFont
        readonly property real size: rowFont.font.pixelSize > 0 ? rowFont.font.pixelSize : 14
        visible: false
    }
    implicitHeight: 640

    Binding {
        target: root.logic
        when: root.logic !== null
        property: "screenHeight"
        value: root.Window.height
    }

    Connections {
        target: root.logic
        function onJumpRequested(offset: real) {
            list.contentY = Math.max(list.originY, Math.min(offset + list.originY, list.originY + Math.max(0, list.contentHeight - list.height)));
        }
        function onRowRequested(row: int, middle: bool) {
            list.positionViewAtIndex(row, middle ? ListView.Center : ListView.Beginning);
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingLarge
            Layout.rightMargin: AppTheme.spacing
            Label {
                objectName: "tocTotal"
                text: qsTr("read_toc_chapter_total").replace("@total", root.logic ? root.logic.total : 0)
                color: AppTheme.onSurface
                Layout.fillWidth: true
            }
            Button {
                objectName: "tocOrder"
                flat: true
                text: root.logic && !root.logic.isPositive ? qsTr("read_toc_positive") : qsTr("read_toc_reversed")
                onClicked: root.logic?.toggleOrder()
            }
        }

        RTextField {
            id: filter
            objectName: "tocFilter"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingMedium
            Layout.rightMargin: AppTheme.spacingMedium
            Layout.preferredHeight: 40
            fillColor: AppTheme.surfaceVariant
            text: root.logic ? root.logic.filterText : ""
            onEdited: value => {
                if (root.logic)
                    root.logic.filterText = value;
            }
            onCleared: {
                if (root.logic)
                    root.logic.filterText = "";
            }
        }

        Item {
            objectName: "tocRefresh"
            Layout.fillWidth: true
            Layout.preferredHeight: root.logic && (root.logic.refreshing || root.logic.refreshFailed) ? 32 : 0
            visible: Layout.preferredHeight > 0
            BusyIndicator {
                anchors.centerIn: parent
                height: 28
                running: root.logic !== null && root.logic.refreshing
                visible: running
            }
            Label {
                anchors.centerIn: parent
                visible: root.logic !== null && root.logic.refreshFailed
                text: qsTr("common_loadFailure")
                color: AppTheme.error
            }
        }

        ListView {
            id: list
            objectName: "tocList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.logic ? root.logic.model : null
            boundsBehavior: Flickable.DragOverBounds
            keyNavigationEnabled: true
            activeFocusOnTab: true
            highlightMoveDuration: 0
            reuseItems: true
            ScrollBar.vertical: ScrollBar {
                width: 20
                policy: ScrollBar.AsNeeded
            }
            onHeightChanged: {
                if (root.logic)
                    root.logic.viewport = Qt.rect(0, 0, list.width, list.height);
            }
            onWidthChanged: {
                if (root.logic)
                    root.logic.viewport = Qt.rect(0, 0, list.width, list.height);
            }
            // Pulling the list down past its top reloads the chapter list.
            onDragEnded: {
                if (list.contentY - list.originY < -64 && root.logic)
                    root.logic.refresh();
            }
            Keys.onReturnPressed: root.logic?.activateRow(list.currentIndex)
            Keys.onEnterPressed: root.logic?.activateRow(list.currentIndex)
            // Left folds the current volume, Right opens it.
            Keys.onLeftPressed: root.logic?.setRowExpanded(list.currentIndex, false)
            Keys.onRightPressed: root.logic?.setRowExpanded(list.currentIndex, true)
            // One painted picture per row (title, mark and divider), redrawn only when the row
            // changes: a scrolled frame copies it instead of drawing its glyphs again.
            delegate: TocRow {
                id: row
                required property int index
                required property string title
                required property bool volume
                required property bool expanded
                required property bool current
                required property bool read
                required property bool stored
                readonly property bool highlighted: ListView.isCurrentItem && list.activeFocus

                width: ListView.view.width
                height: 48
                text: row.title
                font.family: rowFont.font.family
                font.pixelSize: rowFont.size
                bold: row.current
                color: row.current ? AppTheme.error : row.read && !row.volume ? "grey" : AppTheme.onSurface
                mark: row.volume ? (row.expanded ? "expand_more" : "chevron_right") : row.stored ? "" : "cloud_queue"
                markColor: row.current ? AppTheme.error : row.read ? "grey" : AppTheme.onSurfaceVariant
                dividerColor: AppTheme.outlineVariant
                background: root.backgroundColor

                Rectangle {
                    anchors.fill: parent
                    visible: row.highlighted || rowArea.containsMouse
                    color: AppTheme.onSurface
                    opacity: row.highlighted ? 0.12 : 0.06
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        list.currentIndex = row.index;
                        root.logic?.activateRow(row.index);
                    }
                }
                // A volume's arrow at the end of its row folds it; the rest of the row opens it.
                MouseArea {
                    objectName: "tocArrow"
                    visible: row.volume
                    anchors.right: parent.right
                    width: 48
                    height: parent.height
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        list.currentIndex = row.index;
                        root.logic?.setRowExpanded(row.index, !row.expanded);
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            Item {
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "tocFirst"
                contentItem: Icon {
                    name: "vertical_align_top"
                }
                Accessible.name: qsTr("semantic_top")
                onClicked: root.logic?.scrollToFirst()
            }
            Item {
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "tocCurrent"
                contentItem: Icon {
                    name: "my_location"
                }
                Accessible.name: qsTr("pref_read_2nd_current")
                onClicked: root.logic?.scrollToCurrent()
            }
            Item {
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "tocLast"
                contentItem: Icon {
                    name: "download"
                }
                Accessible.name: qsTr("semantic_bottom")
                onClicked: root.logic?.scrollToLast()
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
}
