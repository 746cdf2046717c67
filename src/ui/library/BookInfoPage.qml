pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Library
import Reader.Router

// One book: its facts, what can be done with it and its chapter list.
Page {
    id: root
    objectName: "bookInfoPage"

    property string routeName: ""
    property int routeId: 0
    required property BookInfoLogic controller
    readonly property BookInfoLogic logic: root.controller

    Component.onCompleted: root.logic.ready()

    background: Rectangle {
        color: AppTheme.surface
    }
    Dialog {
        id: clearDialog
        objectName: "clearDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        Overlay.modal: Scrim {
        }
        width: Math.min(400, root.width - 32)
        title: qsTr("book_confirmEmpty")
        background: Rectangle {
            color: AppTheme.surface
            radius: 12
        }
        Label {
            text: qsTr("book_emptyTips")
            wrapMode: Text.Wrap
        }
        footer: RowLayout {
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "confirmClear"
                flat: true
                text: qsTr("common_confirm")
                palette.buttonText: "red"
                onClicked: clearDialog.accept()
            }
            Button {
                flat: true
                text: qsTr("common_cancel")
                onClicked: clearDialog.reject()
            }
        }
        onAccepted: root.logic.confirmClear()
    }

    // The header's height while open.
    readonly property real expandedHeight: Math.min(root.height * 0.5, 200)
    onExpandedHeightChanged: root.logic.onScroll(chapters.scrolled, root.expandedHeight)
    // Shaders are drawn (the blur needs them); the software renderer shows the plain cover.
    readonly property bool blurred: GraphicsInfo.api !== GraphicsInfo.Software

    // One scroll for the whole page: room for the open header, the facts, then the chapters.
    BookInfoList {
        id: chapters
        objectName: "chapterList"
        anchors.fill: parent
        logic: root.logic
        expandedHeight: root.expandedHeight
        onClearWanted: clearDialog.open()
    }

    // The same row pinned under the header once the chapters scroll up to it.
    BookTocHead {
        objectName: "pinnedTocHead"
        logic: root.logic
        onClearWanted: clearDialog.open()
        anchors.top: band.bottom
        width: parent.width
        visible: chapters.headerItem !== null && chapters.headerItem.height - height - chapters.scrolled < band.height
    }

    // The header: the book's cover blurred behind a toolbar whose title fades in as it collapses.
    Item {
        id: band
        objectName: "coverBand"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Math.max(root.logic.toolbarHeight, root.expandedHeight - Math.max(0, chapters.scrolled))
        clip: true
        Rectangle {
            anchors.fill: parent
            color: AppTheme.appBarColor
        }
        Item {
            width: parent.width
            height: root.expandedHeight
            y: (band.height - root.expandedHeight) / 2
            NetImage {
                id: cover
                anchors.fill: parent
                url: root.logic.coverUrl
                fillMode: Image.PreserveAspectCrop
                placeholderText: root.logic.name
            }
            CoverBlur {
                anchors.fill: parent
                source: cover
                active: root.blurred
            }
        }
        // Keeps the toolbar readable over any cover.
        Rectangle {
            anchors.fill: parent
            color: AppTheme.appBarColor
            opacity: 0.4
        }
        Item {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: root.logic.toolbarHeight
            ToolButton {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Icon {
                    name: "arrow_back"
                }
                Accessible.name: qsTr("common_back")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: Router.pop(undefined)
            }
            Label {
                objectName: "bookTitle"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, root.width * 0.6)
                text: root.logic.name
                opacity: root.logic.headerRatio
                elide: Text.ElideRight
                font.pixelSize: AppTheme.fontBodyLarge
                font.bold: true
            }
            ToolButton {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Icon {
                    name: "refresh"
                }
                Accessible.name: qsTr("book_updateToc")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("book_updateToc")
                onClicked: root.logic.loadBook()
            }
        }
    }
    // The page's actions at the bottom right, the main one last and filled, as desktop dialogs
    // place them; two 160 px buttons fit the narrowest window.
    footer: Rectangle {
        color: AppTheme.appBarColor
        implicitHeight: 48
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacingLarge
            anchors.rightMargin: AppTheme.spacingLarge
            spacing: AppTheme.spacing
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "shelfButton"
                Layout.preferredWidth: Math.max(160, implicitWidth)
                flat: true
                text: root.logic.onShelf ? qsTr("shelf_shiftOut") : qsTr("book_addToShelf")
                contentItem: IconText {
                    iconName: root.logic.onShelf ? "check" : "add"
                }
                onClicked: root.logic.addToShelf()
            }
            Button {
                objectName: "readButton"
                Layout.preferredWidth: Math.max(160, implicitWidth)
                highlighted: true
                text: qsTr("book_readNow")
                onClicked: root.logic.toReadingChapter()
            }
        }
    }
}
