pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Read3rdView
import Reader.Shared

// One page in a slot of the page turner: its background, status bars and content (text
// columns, HTML, images, cover, back cover, loading or error).
Item {
    id: root
    objectName: "readerPage"

    required property ReaderScreen screen
    required property ReaderPageModel page

    // The first page of a chapter may have a background image of its own.
    readonly property var background: !root.screen ? undefined : root.page.pageIndex === 0 ? root.screen.firstPageBackground : root.screen.pageBackground
    readonly property bool scroll: root.screen ? root.screen.scrollMode : false
    readonly property bool bare: root.page.fabric !== "content"
    // A reader colour, not a theme role: the page text's colour until the reader theme gives one.
    readonly property color textColor: root.screen && root.screen.textColor.a > 0 ? root.screen.textColor : "#424242"
    readonly property bool textBook: root.screen ? root.screen.textBook : true
    // A local file: its error page says why it cannot be read and offers no other source.
    readonly property bool localBook: root.screen ? root.screen.localBook : false
    readonly property bool normal: !root.bare && root.page.state === "normal"
    readonly property bool showHtml: root.normal && !root.textBook && root.page.htmlColumns.length > 0
    readonly property bool showImages: root.normal && !root.textBook && !root.showHtml && root.page.imageUrls.length > 0
    readonly property bool showText: root.normal && !root.showHtml && !root.showImages

    // The scrolling view of an HTML or image page, known to the controller by the chapter's URL.
    function registerScroll(view: Item, shown: bool) {
        if (root.screen && root.page)
            root.screen.setScrollView(root.page.chapterUrl, view, shown);
    }

    Rectangle {
        anchors.fill: parent
        visible: !root.scroll
        color: root.background ? root.background.color : "white"
    }
    Image {
        anchors.fill: parent
        visible: !root.scroll && status === Image.Ready
        source: root.background ? root.background.image : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: false
    }

    // Cover: the book's cover stretched over the page, its name when there is none.
    Item {
        objectName: "coverContent"
        anchors.fill: parent
        visible: root.page.fabric === "cover"
        Rectangle {
            anchors.fill: parent
            color: AppTheme.readerCoverBackground
            visible: cover.status !== Image.Ready
            Text {
                anchors.centerIn: parent
                width: parent.width * 0.8
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.screen ? root.screen.bookName : ""
                color: "white"
                font.pixelSize: AppTheme.fontHeadlineLarge
            }
        }
        Image {
            id: cover
            anchors.fill: parent
            fillMode: Image.Stretch
            source: root.page.fabric === "cover" && root.screen ? root.screen.coverUrl : ""
        }
    }

    // Back cover: the book is finished.
    Column {
        objectName: "backCoverContent"
        anchors.centerIn: parent
        visible: root.page.fabric === "backCover"
        spacing: 20
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("read_finished")
            color: root.textColor
            font.pixelSize: AppTheme.fontSubtitle
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 60.72
            height: 92
            color: AppTheme.readerCoverPlaceholder
            radius: 3
            Image {
                anchors.fill: parent
                source: root.page.fabric === "backCover" && root.screen ? root.screen.coverUrl : ""
                fillMode: Image.PreserveAspectCrop
            }
        }
        Button {
            objectName: "readNextButton"
            anchors.horizontalCenter: parent.horizontalCenter
            flat: true
            text: qsTr("read_readNext")
            onClicked: root.screen.leave()
        }
    }

    // A chapter's page: status bars around the content (the scroll frame has its own bars).
    Item {
        id: frame
        visible: !root.bare
        anchors.fill: parent
        anchors.leftMargin: root.screen ? root.screen.paddingLeft : 0
        anchors.rightMargin: root.screen ? root.screen.paddingRight : 0

        ReadStatusBar {
            id: head
            objectName: "pageHeadBar"
            screen: root.screen
            visible: !root.scroll
            width: parent.width
            height: root.scroll ? 0 : implicitHeight
            chapter: root.page.chapterTitle
            progress: root.page.progress
        }
        Item {
            id: content
            anchors.top: head.bottom
            anchors.bottom: foot.top
            width: parent.width

            BusyIndicator {
                objectName: "pageLoading"
                anchors.centerIn: parent
                visible: root.page.state === "loading"
                running: visible
            }

            Column {
                objectName: "pageError"
                anchors.centerIn: parent
                visible: root.page.state === "error"
                spacing: AppTheme.spacingLarge
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "warning"
                    color: root.textColor
                    font.pixelSize: AppTheme.iconLarge
                }
                Text {
                    objectName: "pageErrorText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, content.width)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    text: root.localBook ? root.screen.localError + "\n" + qsTr("error_localRetryTips") : qsTr("read_contentErrorTips")
                    color: root.textColor
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: AppTheme.spacing
                    ReaderIcon {
                        objectName: "retryButton"
                        iconName: "refresh"
                        label: qsTr("read_retry")
                        color: root.textColor
                        onClicked: root.screen.action("refresh")
                    }
                    ReaderIcon {
                        objectName: "changeSourceButton"
                        visible: !root.localBook
                        iconName: "swap_horiz"
                        label: qsTr("book_changeSource")
                        color: root.textColor
                        onClicked: root.screen.action("changeSource")
                    }
                    ReaderIcon {
                        iconName: "close"
                        label: qsTr("common_delete")
                        color: root.textColor
                        onClicked: root.screen.action("removeBook")
                    }
                }
            }

            // Text columns side by side, each an equal share of the width.
            Row {
                id: columns
                objectName: "pageColumns"
                visible: root.showText
                anchors.fill: parent
                spacing: root.screen ? root.screen.columnSpacing : 0
                Repeater {
                    model: root.showText ? root.page.columnCount : 0
                    ReaderColumnItem {
                        required property int index
                        screen: root.screen
                        page: root.page
                        column: index
                        overlap: root.screen ? root.screen.overlap : false
                        width: root.page.columnCount > 0 ? (columns.width - columns.spacing * (root.page.columnCount - 1)) / root.page.columnCount : 0
                        height: columns.height
                    }
                }
            }

            // HTML chapters as rich text without scripts; audio and video are links. Keys, taps
            // and the wheel scroll it through the controller; presses and drags go on to the
            // page turner.
            Flickable {
                id: html
                objectName: "pageHtml"
                visible: root.showHtml
                width: parent.width
                height: Math.max(0, parent.height)
                clip: true
                interactive: false
                boundsBehavior: Flickable.StopAtBounds
                boundsMovement: Flickable.StopAtBounds
                contentHeight: htmlRow.implicitHeight
                readonly property bool registered: root.showHtml
                onRegisteredChanged: root.registerScroll(html, html.registered)
                Component.onCompleted: root.registerScroll(html, html.registered)
                Component.onDestruction: root.registerScroll(html, false)
                Row {
                    id: htmlRow
                    width: html.width
                    spacing: root.screen ? root.screen.columnSpacing : 0
                    Repeater {
                        model: root.showHtml ? root.page.htmlColumns : []
                        Text {
                            required property string modelData
                            width: (htmlRow.width - htmlRow.spacing * (root.page.htmlColumns.length - 1)) / Math.max(1, root.page.htmlColumns.length)
                            textFormat: Text.RichText
                            wrapMode: Text.Wrap
                            color: root.textColor
                            text: root.screen ? root.screen.richHtml(modelData) : ""
                            onLinkActivated: link => Qt.openUrlExternally(link)
                        }
                    }
                }
            }

            // Image chapters: one image after another, a failure box in place of a broken one.
            // Scrolled like the HTML view; taps go through to the page turner's zones.
            ListView {
                id: images
                objectName: "pageImages"
                visible: root.showImages
                // Never negative (the bars of a page not sized yet overlap): a list laid out at
                // a negative height keeps a wrong origin.
                width: parent.width
                height: Math.max(0, parent.height)
                clip: true
                interactive: false
                boundsBehavior: Flickable.StopAtBounds
                boundsMovement: Flickable.StopAtBounds
                reuseItems: false
                cacheBuffer: 0
                readonly property bool registered: root.showImages
                onRegisteredChanged: root.registerScroll(images, images.registered)
                Component.onCompleted: root.registerScroll(images, images.registered)
                Component.onDestruction: root.registerScroll(images, false)
                model: root.showImages ? root.page.imageUrls : []
                delegate: Item {
                    id: imageItem
                    required property string modelData
                    width: images.width
                    height: picture.status === Image.Ready && picture.implicitWidth > 0 ? images.width * picture.implicitHeight / picture.implicitWidth : images.height
                    Image {
                        id: picture
                        anchors.fill: parent
                        source: imageItem.modelData
                        fillMode: Image.Stretch
                        asynchronous: true
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: picture.status === Image.Loading
                        running: visible
                    }
                    Text {
                        objectName: "imageFailure"
                        anchors.centerIn: parent
                        visible: picture.status === Image.Error
                        text: qsTr("common_imageFailure") + ":\n" + imageItem.modelData
                        color: root.textColor
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }
        }
        ReadStatusBar {
            id: foot
            objectName: "pageFootBar"
            screen: root.screen
            isFoot: true
            visible: !root.scroll
            anchors.bottom: parent.bottom
            width: parent.width
            height: root.scroll ? 0 : implicitHeight
            chapter: root.page.chapterTitle
            progress: root.page.progress
        }
    }
}
