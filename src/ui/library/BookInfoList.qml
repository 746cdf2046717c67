import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Library
import Reader.Router

// The book page's one scroll: room for the open header, the book's facts and actions, then its
// chapters. A list's header cannot be a bound component under Qt 6.4: the header and the rows
// reach the list through their attached view.
ListView {
    id: chapters

    required property BookInfoLogic logic
    // The header's height while open.
    property real expandedHeight: 0
    // The scroll from the top of the page.
    readonly property real scrolled: chapters.contentY - chapters.originY

    // The clear of the stored chapters was asked for.
    signal clearWanted

    clip: true
    focus: true
    keyNavigationEnabled: true
    bottomMargin: 100
    model: chapters.logic.chapters
    ScrollBar.vertical: ScrollBar {
    }
    onScrolledChanged: chapters.logic.onScroll(chapters.scrolled, chapters.expandedHeight)
    Keys.onReturnPressed: chapters.logic.toBookRead(chapters.currentIndex)
    header: Column {
        id: head
        readonly property BookInfoList view: head.ListView.view as BookInfoList
        width: head.view?.width ?? 0
        Item {
            width: 1
            height: head.view?.expandedHeight ?? 0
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
                    visible: head.view.logic.wordCount.length > 0
                    text: head.view.logic.wordCount
                }
                TagWidget {
                    visible: head.view.logic.tagText.length > 0
                    text: head.view.logic.tagText
                }
            }
            Label {
                Layout.fillWidth: true
                text: "\u3000\u3000" + head.view.logic.intro
                wrapMode: Text.Wrap
                maximumLineCount: 5
                elide: Text.ElideRight
                font.pixelSize: AppTheme.fontSmall
            }
            RowLayout {
                InfoRow {
                    label: qsTr("book_title")
                    value: head.view.logic.name
                }
                ComboBox {
                    objectName: "typeBox"
                    model: [qsTr("book_types_type_0"), qsTr("book_types_type_2")]
                    currentIndex: head.view.logic.type === 2 ? 1 : 0
                    onActivated: index => head.view.logic.changeBookType(index === 0 ? 0 : 2)
                }
            }
            InfoRow {
                visible: head.view.logic.author.length > 0
                label: qsTr("book_author")
                value: head.view.logic.author + "   [" + qsTr("book_searchAuthor") + "]"
                onClicked: head.view.logic.toSearchAuthor()
            }
            InfoRow {
                objectName: "sourceRow"
                visible: head.view.logic.originName.length > 0
                label: qsTr("book_source")
                value: head.view.logic.originName + (head.view.logic.isWeb ? "   [" + qsTr("book_changeSource") + "]" : "")
                onClicked: head.view.logic.changeSource()
            }
            InfoRow {
                visible: head.view.logic.isWeb
                label: "URL"
                value: head.view.logic.fullUrl
                onClicked: head.view.logic.toWeb()
            }
            InfoRow {
                objectName: "groupRow"
                visible: head.view.logic.groupName.length > 0
                label: qsTr("book_group")
                value: head.view.logic.groupName
            }
            InfoRow {
                visible: head.view.logic.latestChapterTitle.length > 0
                label: qsTr("book_latest")
                value: head.view.logic.latestChapterTitle
                onClicked: head.view.logic.toLatestChapter()
            }
            InfoRow {
                visible: head.view.logic.durChapterTitle.length > 0
                label: qsTr("book_reading")
                value: head.view.logic.durChapterTitle
                onClicked: head.view.logic.toReadingChapter()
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
                    text: head.view.logic.cacheText
                    elide: Text.ElideRight
                }
                ToolButton {
                    objectName: "exportButton"
                    contentItem: Icon {
                        name: "ios_share"
                    }
                    Accessible.name: qsTr("semantic_export")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("semantic_export")
                    onClicked: head.view.logic.exportBook()
                }
                ToolButton {
                    objectName: "cacheButton"
                    contentItem: Icon {
                        name: head.view.logic.cacheRunning ? "pause" : "download"
                    }
                    Accessible.name: head.view.logic.cacheRunning ? qsTr("semantic_pause") : qsTr("semantic_resume")
                    ToolTip.visible: hovered
                    ToolTip.text: Accessible.name
                    onClicked: head.view.logic.cache()
                    ProgressBar {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 2
                        visible: head.view.logic.cacheRunning
                        value: head.view.logic.cacheProgress
                    }
                }
            }
        }
        BookTocHead {
            width: parent.width
            logic: head.view.logic
            onClearWanted: head.view.clearWanted()
        }
        // A chapter list that failed: what failed and why, and a retry.
        ColumnLayout {
            objectName: "tocError"
            visible: head.view.logic.loadError.length > 0 && head.view.logic.chapterCount === 0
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
                text: head.view.logic.loadError
                color: AppTheme.onSurfaceVariant
            }
            Button {
                objectName: "tocRetry"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("read_retry")
                onClicked: head.view.logic.loadBook()
            }
        }
    }
    delegate: ItemDelegate {
        id: chapterRow
        required property int index
        required property string title
        required property bool read
        required property bool stored
        readonly property BookInfoList view: chapterRow.ListView.view as BookInfoList
        width: chapterRow.view?.width ?? 0
        implicitHeight: 40
        highlighted: chapterRow.ListView.isCurrentItem && (chapterRow.view?.activeFocus ?? false)
        onClicked: chapterRow.view.logic.toBookRead(chapterRow.index)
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
