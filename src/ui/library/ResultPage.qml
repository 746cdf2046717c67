pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Library

// The results of one search in three tabs, filling in while the sources answer.
Page {
    id: root
    objectName: "resultPage"

    property string routeName: ""
    property int routeId: 0
    // Set by the router: a search's results, or a change of source's.
    required property ResultLogic controller
    readonly property ResultLogic logic: root.controller

    Component.onCompleted: root.logic.ready()
    Keys.onEscapePressed: root.logic.back()
    Keys.onBackPressed: root.logic.back()

    background: Rectangle {
        color: AppTheme.surface
    }

    header: Rectangle {
        color: AppTheme.appBarColor
        implicitHeight: bar.implicitHeight + 8
        ColumnLayout {
            id: bar
            anchors.fill: parent
            anchors.topMargin: AppTheme.spacingSmall
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                ToolButton {
                    objectName: "backButton"
                    contentItem: Icon {
                        name: "arrow_back"
                    }
                    Accessible.name: qsTr("common_back")
                    ToolTip.visible: hovered && Accessible.name.length > 0
                    ToolTip.text: Accessible.name
                    onClicked: root.logic.back()
                }
                TabBar {
                    id: tabs
                    objectName: "resultTabs"
                    Layout.fillWidth: true
                    background: null
                    Repeater {
                        model: ["search_hint", "book_author", "search_all"]
                        TabButton {
                            required property string modelData
                            required property int index
                            text: qsTr(modelData) + "(" + root.logic.tabCounts[index] + ")"
                            // Only a tap moves the tab: the bar's own index changes are not the user's.
                            onClicked: root.logic.tabIndex = index
                            font.pixelSize: AppTheme.fontSmall
                            font.bold: true
                        }
                    }
                }
                ToolButton {
                    objectName: "helpButton"
                    contentItem: Icon {
                        name: "help_outline"
                    }
                    Accessible.name: qsTr("common_help")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("common_help")
                    onClicked: root.logic.showHelpDialog()
                }
                ToolButton {
                    contentItem: Icon {
                        name: "settings"
                    }
                    Accessible.name: qsTr("semantic_setting")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("semantic_setting")
                    onClicked: root.logic.openSettings()
                }
            }
            ProgressBar {
                objectName: "searchProgress"
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                value: root.logic.progress
            }
            Label {
                objectName: "progressText"
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 2
                text: root.logic.progressText
                font.pixelSize: AppTheme.fontMicro
                opacity: 0.7
            }
        }
    }

    // The controller's tab wins over the bar's own index changes (the bar moves to its first
    // button as the buttons are made).
    Binding {
        target: tabs
        property: "currentIndex"
        value: root.logic.tabIndex
        when: tabs.count === 3
    }

    SourceDialog {
        id: sourceDialog
        property int tab: 0
        property int row: -1
        parent: Overlay.overlay
        onDisableChosen: root.logic.disableSource(sourceDialog.tab, sourceDialog.row)
        onDeleteChosen: root.logic.deleteSource(sourceDialog.tab, sourceDialog.row)
    }

    function askSource(tab: int, row: int) {
        sourceDialog.tab = tab;
        sourceDialog.row = row;
        sourceDialog.sourceName = root.logic.sourceName(tab, row);
        sourceDialog.open();
    }

    component ResultList: ListView {
        id: list
        required property int tab
        clip: true
        spacing: AppTheme.spacingLarge
        keyNavigationEnabled: true
        activeFocusOnTab: true
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {
        }
        // Pulling past the end resumes a paused search; pulling past the top searches again.
        onDragEnded: {
            if (list.verticalOvershoot < -80)
                root.logic.reload();
            else if (list.verticalOvershoot > 80)
                root.logic.resume();
        }
        Keys.onReturnPressed: root.logic.pick(list.tab, list.currentIndex)
        Keys.onEnterPressed: root.logic.pick(list.tab, list.currentIndex)
        function scrollTop() {
            list.positionViewAtBeginning();
        }
        function scrollBottom() {
            list.positionViewAtEnd();
        }
    }

    component ResultItem: ResultRow {
        id: row
        required property int index
        required property int tab
        width: ListView.view ? ListView.view.width : 0
        highlighted: ListView.isCurrentItem && ListView.view.activeFocus
        onTapped: root.logic.pick(row.tab, row.index)
        onCoverTapped: root.logic.changing() ? root.logic.pick(row.tab, row.index) : root.logic.openCover(row.tab, row.index)
        onSourceTapped: root.logic.changing() ? root.logic.pick(row.tab, row.index) : root.askSource(row.tab, row.index)
        // The book being re-sourced and the sources already tried.
        mark: root.logic.changing() && root.logic.tabCounts.length > 0 ? root.logic.mark(row.tab, row.index) : ""
    }

    StackLayout {
        id: pages
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLarge
        currentIndex: root.logic.tabIndex

        ResultList {
            id: exactList
            objectName: "exactList"
            tab: 0
            model: root.logic.exact
            delegate: ResultItem {
                required property bool visited
                tab: 0
                opacity: visited ? 0.7 : 1
            }
        }
        ResultList {
            objectName: "authorList"
            tab: 1
            model: root.logic.authors
            delegate: ResultItem {
                required property int size
                tab: 1
                groupSize: size
            }
        }
        ResultList {
            objectName: "allList"
            tab: 2
            model: root.logic.all
            delegate: ResultItem {
                required property int size
                tab: 2
                groupSize: size
            }
        }
    }

    // No book yet: a spinner while sources are searched, the empty picture once nothing runs.
    ColumnLayout {
        objectName: "emptyView"
        anchors.centerIn: parent
        visible: root.logic.empty
        BusyIndicator {
            objectName: "emptySpinner"
            Layout.alignment: Qt.AlignHCenter
            visible: root.logic.searching
            running: visible
        }
        Icon {
            Layout.alignment: Qt.AlignHCenter
            visible: !root.logic.searching
            name: "inbox"
            font.pixelSize: AppTheme.iconXLarge
            opacity: 0.4
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            visible: !root.logic.searching
            text: qsTr("common_empty")
        }
    }

    Column {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: AppTheme.spacingLarge
        spacing: AppTheme.spacing
        RoundButton {
            contentItem: Icon {
                name: "arrow_upward"
            }
            Accessible.name: qsTr("semantic_top")
            ToolTip.visible: hovered && Accessible.name.length > 0
            ToolTip.text: Accessible.name
            onClicked: (pages.children[pages.currentIndex] as ListView).positionViewAtBeginning()
        }
        RoundButton {
            objectName: "resumeButton"
            Accessible.name: root.logic.searching ? qsTr("common_loading") : qsTr("semantic_resume")
            ToolTip.visible: hovered && Accessible.name.length > 0
            ToolTip.text: Accessible.name
            contentItem: Icon {
                name: root.logic.searching ? "" : "play_arrow"
            }
            onClicked: root.logic.searching ? root.logic.pause() : root.logic.resume()
            BusyIndicator {
                anchors.centerIn: parent
                width: 24
                height: 24
                visible: root.logic.searching
                running: visible
            }
        }
        RoundButton {
            contentItem: Icon {
                name: "arrow_downward"
            }
            Accessible.name: qsTr("semantic_bottom")
            ToolTip.visible: hovered && Accessible.name.length > 0
            ToolTip.text: Accessible.name
            onClicked: (pages.children[pages.currentIndex] as ListView).positionViewAtEnd()
        }
    }
}
