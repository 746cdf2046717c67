pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Read3rdView

// The head bar of the reader menu: back, the book's title and the actions on the book.
Rectangle {
    id: root
    objectName: "readHeadBar"

    required property ReaderScreen screen
    // The panels' scheme follows the reading theme.
    readonly property var colors: root.screen ? root.screen.panelColors : ({})
    readonly property color ink: root.colors.primary ?? AppTheme.primary

    color: root.colors.secondaryContainer ?? AppTheme.secondaryContainer
    implicitHeight: row.implicitHeight + 8
    // The panel shadow falls on the page below.
    Rectangle {
        anchors.top: parent.bottom
        width: parent.width
        height: 5
        gradient: Gradient {
            GradientStop {
                position: 0
                color: AppTheme.readerBarShade
            }
            GradientStop {
                position: 1
                color: "transparent"
            }
        }
    }

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 8
        width: parent.width - 16
        spacing: AppTheme.spacingSmall
        ReaderIcon {
            objectName: "backButton"
            iconName: "arrow_back"
            text: qsTr("common_back")
            color: root.ink
            onClicked: root.screen.goBack()
        }
        Label {
            objectName: "bookTitle"
            width: row.width - x - actions.width - row.spacing
            anchors.verticalCenter: parent.verticalCenter
            text: root.screen ? root.screen.bookTitle : ""
            color: root.ink
            font.pixelSize: AppTheme.fontBodyLarge
            elide: Text.ElideRight
            maximumLineCount: 1
            TapHandler {
                onTapped: root.screen.action("bookInfo")
            }
        }
        Row {
            id: actions
            spacing: 2
            ReaderIcon {
                objectName: "webButton"
                iconName: "open_in_new"
                text: qsTr("read_toWeb")
                color: root.ink
                onClicked: root.screen.action("web")
            }
            ReaderIcon {
                objectName: "infoButton"
                iconName: "info"
                text: qsTr("read_toInfo")
                color: root.ink
                onClicked: root.screen.action("bookInfo")
            }
            ReaderIcon {
                objectName: "shelfButton"
                iconName: root.screen && root.screen.inShelf ? "check" : "add"
                text: root.screen && root.screen.inShelf ? qsTr("shelf_shiftOut") : qsTr("shelf_shiftIn")
                color: root.ink
                onClicked: root.screen.action("toggleShelf")
            }
            ReaderIcon {
                objectName: "bookmarkButton"
                iconName: root.screen && root.screen.inBookmark ? "star" : "star_border"
                text: root.screen && root.screen.inBookmark ? qsTr("read_removeBookmark") : qsTr("read_addBookmark")
                color: root.ink
                onClicked: {
                    if (root.screen.logic)
                        root.screen.logic.bookmarks.toggle();
                }
            }
        }
    }
}
