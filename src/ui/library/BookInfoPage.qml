// The list's header and delegates reach the page by id: bound components fail as a list's
// header under Qt 6.4.
// qmllint disable unqualified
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
    readonly property BookInfoLogic logic: LibraryScreens.bookInfo(root.routeId) as BookInfoLogic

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
        Overlay.modal: Scrim {}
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
    ListView {
        id: chapters
        objectName: "chapterList"
        // The scroll from the top of the page.
        readonly property real scrolled: chapters.contentY - chapters.originY
        anchors.fill: parent
        clip: true
        focus: true
        keyNavigationEnabled: true
        bottomMargin: 100
        model: root.logic.chapters
        ScrollBar.vertical: ScrollBar {}
        onScrolledChanged: root.logic.onScroll(chapters.scrolled, root.expandedHeight)
        Keys.onReturnPressed: root.logic.toBookRead(chapters.currentIndex)
        header: Column {
            width: chapters.width
            Item {
                width: 1
                height: root.expandedHeight
            }
            ColumnLayout {
                id: info
                objectName: "infoBlock"
                x: 16
                width: parent.width - 32
                spacing: 2
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: AppTheme.spacingMedium
                    spacing: AppTheme.spacing
                    TagWidget {
                        visible: root.logic.wordCount.length > 0
                        text: root.logic.wordCount
                    }
                    TagWidget {
                        visible: root.logic.tagText.length > 0
                        text: root.logic.tagText
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: "\u3000\u3000" + root.logic.intro
                    wrapMode: Text.Wrap
                    maximumLineCount: 5
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontSmall
                }
                RowLayout {
                    InfoRow {
                        label: qsTr("book_title")
                        value: root.logic.name
                    }
                    ComboBox {
                        objectName: "typeBox"
                        model: [qsTr("book_types_type_0"), qsTr("book_types_type_2")]
                        currentIndex: root.logic.type === 2 ? 1 : 0
                        onActivated: index => root.logic.changeBookType(index === 0 ? 0 : 2)
                    }
                }
                InfoRow {
                    visible: root.logic.author.length > 0
                    label: qsTr("book_author")
                    value: root.logic.author + "   [" + qsTr("book_searchAuthor") + "]"
                    onClicked: root.logic.toSearchAuthor()
                }
                InfoRow {
                    objectName: "sourceRow"
                    visible: root.logic.originName.length > 0
                    label: qsTr("book_source")
                    value: root.logic.originName + (root.logic.isWeb ? "   [" + qsTr("book_changeSource") + "]" : "")
                    onClicked: root.logic.changeSource()
                }
                InfoRow {
                    visible: root.logic.isWeb
                    label: "URL"
                    value: root.logic.fullUrl
                    onClicked: root.logic.toWeb()
                }
                InfoRow {
                    objectName: "groupRow"
                    visible: root.logic.groupName.length > 0
                    label: qsTr("book_group")
                    value: root.logic.groupName
                }
                InfoRow {
                    visible: root.logic.latestChapterTitle.length > 0
                    label: qsTr("book_latest")
                    value: root.logic.latestChapterTitle
                    onClicked: root.logic.toLatestChapter()
                }
                InfoRow {
                    visible: root.logic.durChapterTitle.length > 0
                    label: qsTr("book_reading")
                    value: root.logic.durChapterTitle
                    onClicked: root.logic.toReadingChapter()
                }
                RowLayout {
                    objectName: "cacheRow"
                    Layout.fillWidth: true
                    Label {
                        text: qsTr("book_cache")
                        opacity: 0.7
                    }
                    Label {
                        objectName: "cacheText"
                        Layout.fillWidth: true
                        text: root.logic.cacheText
                        elide: Text.ElideRight
                    }
                    ToolButton {
                        objectName: "exportButton"
                        contentItem: Icon { name: "ios_share" }
                        Accessible.name: qsTr("semantic_export")
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("semantic_export")
                        onClicked: root.logic.exportBook()
                    }
                    ToolButton {
                        objectName: "cacheButton"
                        contentItem: Icon { name: root.logic.cacheRunning ? "pause" : "download" }
                        Accessible.name: root.logic.cacheRunning ? qsTr("semantic_pause") : qsTr("semantic_resume")
                        ToolTip.visible: hovered
                        ToolTip.text: Accessible.name
                        onClicked: root.logic.cache()
                        ProgressBar {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            height: 2
                            visible: root.logic.cacheRunning
                            value: root.logic.cacheProgress
                        }
                    }
                }
            }
            BookTocHead {
                width: parent.width
                logic: root.logic
                onClearWanted: clearDialog.open()
            }
            // A chapter list that failed: what failed and why, and a retry.
            ColumnLayout {
                objectName: "tocError"
                visible: root.logic.loadError.length > 0 && root.logic.chapterCount === 0
                x: 16
                width: parent.width - 32
                spacing: AppTheme.spacing
                Label {
                    Layout.topMargin: AppTheme.spacingXLarge
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("source_weight_long_tocFail")
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.bold: true
                    color: AppTheme.onSurface
                }
                Label {
                    objectName: "tocErrorReason"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 6
                    elide: Text.ElideRight
                    text: root.logic.loadError
                    color: AppTheme.onSurfaceVariant
                }
                Button {
                    objectName: "tocRetry"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("read_retry")
                    onClicked: root.logic.loadBook()
                }
            }
        }
        delegate: ItemDelegate {
            id: chapterRow
            required property int index
            required property string title
            required property bool read
            required property bool stored
            width: ListView.view.width
            implicitHeight: 40
            highlighted: ListView.isCurrentItem && ListView.view.activeFocus
            onClicked: root.logic.toBookRead(chapterRow.index)
            contentItem: RowLayout {
                Label {
                    Layout.fillWidth: true
                    text: chapterRow.title
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    opacity: chapterRow.read ? 0.5 : 1
                }
                Icon {
                    visible: !chapterRow.stored
                    name: "cloud_download"
                    opacity: chapterRow.read ? 0.5 : 1
                }
            }
        }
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
                contentItem: Icon { name: "arrow_back" }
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
                contentItem: Icon { name: "refresh" }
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
                contentItem: IconText { iconName: root.logic.onShelf ? "check" : "add" }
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
