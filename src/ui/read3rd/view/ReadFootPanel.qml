pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Read3rdView

// The menu panel: the current chapter (or the slider's target), the round action buttons and
// the chapter slider.
Column {
    id: root
    objectName: "readFootPanel"

    required property ReaderScreen screen
    readonly property bool slidePage: root.screen ? root.screen.slidePage : true
    readonly property bool leftHand: root.screen ? root.screen.leftHandMode : false
    // The panels' scheme follows the reading theme.
    readonly property var colors: root.screen ? root.screen.panelColors : ({})
    readonly property color ink: root.colors.secondary ?? AppTheme.secondary

    spacing: AppTheme.spacing

    Item {
        width: root.width
        height: tag.visible ? tag.implicitHeight : 0
        TagWidget {
            id: tag
            objectName: "chapterTag"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.screen ? root.screen.sliderTagText : ""
            visible: text.length > 0
            color: AppTheme.readerTagText
            fontSize: 16
            maxWidth: root.width * 0.8
        }
    }

    // Round buttons, gathered at the right (at the left in left-hand mode).
    RowLayout {
        id: floats
        objectName: "floatButtons"
        x: 8
        width: root.width - 16
        spacing: AppTheme.spacing
        layoutDirection: root.leftHand ? Qt.RightToLeft : Qt.LeftToRight
        Round {
            objectName: "loginButton"
            visible: root.screen ? root.screen.hasLogin : false
            text: qsTr("read_login")
            font.pixelSize: AppTheme.fontLabelSmall
            onClicked: root.screen.action("login")
        }
        Item {
            Layout.fillWidth: true
        }
        Round {
            id: refresh
            objectName: "refreshButton"
            contentItem: Icon {
                name: "refresh"
            }
            Accessible.name: ToolTip.text
            ToolTip.text: qsTr("web_refresh")
            ToolTip.visible: hovered
            onClicked: root.screen.action("refresh")
        }
        Round {
            id: source
            objectName: "changeSourceButton"
            contentItem: Icon {
                name: "swap_horiz"
            }
            Accessible.name: ToolTip.text
            ToolTip.text: qsTr("book_changeSource")
            ToolTip.visible: hovered
            onClicked: root.screen.action("changeSource")
        }
        Round {
            id: cache
            objectName: "cacheButton"
            visible: root.screen ? root.screen.textBook : false
            contentItem: Icon {
                name: root.screen && root.screen.caching ? "pause" : "download"
            }
            Accessible.name: ToolTip.text
            ToolTip.text: qsTr("book_cache")
            ToolTip.visible: hovered
            onClicked: root.screen.action("cache")
        }
        Round {
            id: speech
            objectName: "speechButton"
            visible: root.screen ? root.screen.textBook : false
            contentItem: Icon {
                name: "headphones"
            }
            Accessible.name: ToolTip.text
            ToolTip.text: qsTr("book_speech")
            ToolTip.visible: hovered
            onClicked: root.screen.action("speech")
        }
    }
    component Round: RoundButton {
        Layout.preferredWidth: 44
        Layout.preferredHeight: 44
        Material.background: root.colors.secondaryContainer ?? AppTheme.secondaryContainer
        Material.foreground: root.ink
        background: Rectangle {
            radius: width / 2
            color: root.colors.secondaryContainer ?? AppTheme.secondaryContainer
            border.color: AppTheme.readerButtonOutline
        }
    }

    // The chapter slider: pages of the chapter, or chapters of the book.
    Rectangle {
        width: root.width
        height: sliderRow.implicitHeight + 8
        color: root.colors.secondaryContainer ?? AppTheme.secondaryContainer
        RowLayout {
            id: sliderRow
            anchors.centerIn: parent
            width: parent.width - 16
            Button {
                objectName: "prevChapterButton"
                flat: true
                text: qsTr("read_prevChapter")
                onClicked: root.screen.action("prevChapter")
            }
            Slider {
                id: slider
                objectName: "chapterSlider"
                Material.accent: root.colors.primary ?? AppTheme.primary
                readonly property int total: Math.max(1, root.screen ? (root.slidePage ? root.screen.pageTotal : root.screen.chapterTotal) : 1)
                readonly property real shown: root.screen && root.screen.sliding ? root.screen.sliderValue : (root.screen ? (root.slidePage ? root.screen.pageIndex : root.screen.chapterIndex) + 1 : 1)
                Layout.fillWidth: true
                from: 1
                to: slider.total
                stepSize: slider.total > 1 ? (slider.total - 1) / slider.total : 0
                snapMode: Slider.SnapAlways
                value: Math.min(slider.total, Math.max(1, Math.floor(slider.shown)))
                onMoved: root.screen.slide(slider.value)
                onPressedChanged: {
                    if (!slider.pressed)
                        root.screen.slideEnd(slider.value, root.slidePage);
                }
            }
            Button {
                objectName: "nextChapterButton"
                flat: true
                text: qsTr("read_nextChapter")
                onClicked: root.screen.action("nextChapter")
            }
        }
    }
}
