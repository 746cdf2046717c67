pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Library

// A new cover: the covers found by the book's name, or a picture of the image folder.
Page {
    id: root
    objectName: "changeCoverPage"

    property string routeName: ""
    property int routeId: 0
    required property ChangeCoverLogic controller
    readonly property ChangeCoverLogic logic: root.controller

    Component.onCompleted: root.logic.ready()
    Keys.onEscapePressed: root.logic.back()
    Keys.onBackPressed: root.logic.back()

    background: Rectangle {
        color: AppTheme.surface
    }

    header: Rectangle {
        color: AppTheme.appBarColor
        implicitHeight: bar.implicitHeight + 4
        ColumnLayout {
            id: bar
            anchors.fill: parent
            anchors.topMargin: AppTheme.spacingSmall
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                ToolButton {
                    Layout.preferredWidth: 44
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
                    objectName: "coverTabs"
                    Layout.fillWidth: true
                    background: null
                    Repeater {
                        model: root.logic.tabLabels
                        TabButton {
                            id: tabButton
                            required property string modelData
                            required property int index
                            text: tabButton.modelData
                            font.pixelSize: AppTheme.fontSmall
                            font.bold: true
                            opacity: tabs.currentIndex === tabButton.index ? 1 : 0.6
                            onClicked: root.logic.touchTab(tabButton.index)
                        }
                    }
                }
                Button {
                    objectName: "importButton"
                    flat: true
                    text: qsTr("common_import")
                    onClicked: importDialog.open()
                }
            }
            ProgressBar {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                value: root.logic.progress
            }
            Label {
                objectName: "progressText"
                Layout.leftMargin: AppTheme.spacingLarge
                Layout.preferredHeight: 11
                text: root.logic.progressText
                font.pixelSize: AppTheme.fontMicro
                opacity: 0.7
            }
        }
    }

    Binding {
        target: tabs
        property: "currentIndex"
        value: root.logic.tabIndex
        when: tabs.count === 3
    }

    FilePicker {
        id: importDialog
        objectName: "coverPicker"
        mode: FilePicker.OpenFiles
        nameFilters: ["Images (*.png *.jpg *.jpeg *.gif *.bmp *.wbmp *.webp)"]
        onPicked: urls => root.logic.importImages(urls)
    }

    readonly property var gridOptions: ({
            "padding": {
                "left": 16,
                "top": 16,
                "right": 16,
                "bottom": 16
            },
            "crossAxisSpacing": 16
        })

    component CoverGrid: AdaptiveGrid {
        id: grid
        required property int tab
        count: 4
        options: root.gridOptions
        leftMargin: 16
        rightMargin: 16
        topMargin: 16
        clip: true
        keyNavigationEnabled: true
        activeFocusOnTab: true
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {
        }
        // Pulling past the top searches again; past the end resumes a paused search.
        onDragEnded: {
            if (grid.verticalOvershoot < -80)
                root.logic.reload();
            else if (grid.verticalOvershoot > 80)
                root.logic.resume();
        }
        Keys.onReturnPressed: root.logic.pickResult(grid.tab, grid.currentIndex)
        delegate: Component {
            Item {
                id: cell
                required property int index
                required property BookItem book
                width: grid.cellWidth
                height: grid.cellHeight
                BookTile {
                    id: tile
                    anchors.fill: parent
                    anchors.rightMargin: AppTheme.spacingLarge
                    book: cell.book
                    coverSize: Qt.size(tile.width, tile.width / 0.66)
                    showOrigin: true
                    menuItems: []
                    tapHandled: true
                    longPressHandled: true
                    onTapped: root.logic.pickResult(grid.tab, cell.index)
                }
            }
        }

        // No cover yet: a spinner while sources are searched, the empty picture once nothing runs.
        ColumnLayout {
            objectName: "emptyView"
            anchors.centerIn: parent
            visible: grid.count === 0
            BusyIndicator {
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
    }

    StackLayout {
        id: pages
        anchors.fill: parent
        currentIndex: root.logic.tabIndex
        Accessible.name: qsTr("semantic_refresher")

        CoverGrid {
            objectName: "exactGrid"
            tab: 0
            model: root.logic.exact
        }
        CoverGrid {
            objectName: "allGrid"
            tab: 1
            model: root.logic.all
        }
        Item {
            AdaptiveGrid {
                id: imageGrid
                objectName: "imageGrid"
                anchors.fill: parent
                count: 4
                options: ({
                        "padding": {
                            "left": 16,
                            "top": 16,
                            "right": 16,
                            "bottom": 16
                        },
                        "crossAxisSpacing": 16,
                        "hasLabel": false
                    })
                leftMargin: 16
                rightMargin: 16
                topMargin: 16
                clip: true
                visible: root.logic.images.length > 0
                keyNavigationEnabled: true
                activeFocusOnTab: true
                model: root.logic.images
                ScrollBar.vertical: ScrollBar {
                }
                delegate: Item {
                    id: imageCell
                    required property string modelData
                    width: imageGrid.cellWidth
                    height: imageGrid.cellHeight
                    LocalImageTile {
                        anchors.fill: parent
                        anchors.rightMargin: AppTheme.spacingLarge
                        anchors.bottomMargin: AppTheme.spacingLarge
                        name: imageCell.modelData
                        isSelected: imageCell.modelData === root.logic.cover
                        onTapped: root.logic.change(imageCell.modelData)
                        onDeleted: root.logic.loadImages()
                    }
                }
            }
            ColumnLayout {
                objectName: "noImages"
                anchors.centerIn: parent
                visible: root.logic.images.length === 0
                spacing: AppTheme.spacingLarge
                Icon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "inbox"
                    font.pixelSize: AppTheme.iconXLarge
                    opacity: 0.4
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("common_emptyCan")
                }
                Button {
                    Layout.alignment: Qt.AlignHCenter
                    flat: true
                    text: qsTr("common_import")
                    contentItem: IconText {
                        iconName: "download"
                    }
                    onClicked: importDialog.open()
                }
            }
        }
    }

    Column {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: AppTheme.spacingLarge
        spacing: AppTheme.spacing
        visible: root.logic.tabIndex < 2
        RoundButton {
            contentItem: Icon {
                name: "arrow_upward"
            }
            Accessible.name: qsTr("semantic_top")
            ToolTip.visible: hovered && Accessible.name.length > 0
            ToolTip.text: Accessible.name
            onClicked: (pages.children[pages.currentIndex] as GridView).positionViewAtBeginning()
        }
        RoundButton {
            objectName: "resumeButton"
            Accessible.name: root.logic.searching ? qsTr("common_loading") : qsTr("semantic_resume")
            ToolTip.visible: hovered && Accessible.name.length > 0
            ToolTip.text: Accessible.name
            contentItem: Icon {
                name: root.logic.searching ? "" : "play_arrow"
            }
            onClicked: root.logic.resume()
            BusyIndicator {
                anchors.centerIn: parent
                width: 16
                height: 16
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
            onClicked: (pages.children[pages.currentIndex] as GridView).positionViewAtEnd()
        }
    }
}
