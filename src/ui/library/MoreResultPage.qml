pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Library
import Reader.Router

// Every book of one result group, one row per source.
Page {
    id: root
    objectName: "moreResultPage"

    property string routeName: ""
    property int routeId: 0
    required property MoreResultLogic controller
    readonly property MoreResultLogic logic: root.controller

    Component.onCompleted: root.logic.ready()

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
            ToolButton {
                contentItem: Icon {
                    name: "arrow_back"
                }
                Accessible.name: qsTr("common_back")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: Router.pop(undefined)
            }
            Label {
                objectName: "moreTitle"
                Layout.fillWidth: true
                text: root.logic.title
                font.pixelSize: AppTheme.fontSmall
            }
        }
    }

    SourceDialog {
        id: sourceDialog
        property int row: -1
        parent: Overlay.overlay
        onDisableChosen: root.logic.disableSource(sourceDialog.row)
        onDeleteChosen: root.logic.deleteSource(sourceDialog.row)
    }

    ListView {
        id: list
        objectName: "moreList"
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLarge
        clip: true
        spacing: AppTheme.spacingLarge
        focus: true
        keyNavigationEnabled: true
        model: root.logic.books
        ScrollBar.vertical: ScrollBar {
        }
        Keys.onReturnPressed: root.logic.openRow(list.currentIndex)
        Keys.onEnterPressed: root.logic.openRow(list.currentIndex)
        delegate: ResultRow {
            id: row
            required property int index
            required property bool visited
            width: ListView.view.width
            highlighted: ListView.isCurrentItem && ListView.view.activeFocus
            opacity: row.visited ? 0.7 : 1
            onTapped: root.logic.openRow(row.index)
            onCoverTapped: root.logic.openCover(row.index)
            onSourceTapped: {
                if (!root.logic.following)
                    return;
                sourceDialog.row = row.index;
                sourceDialog.sourceName = root.logic.sourceName(row.index);
                sourceDialog.open();
            }
        }
    }
}
