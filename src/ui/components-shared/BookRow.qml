// A Loader cannot make a bound component under Qt 6.4: each loaded part is made plain, and its
// Loader binds it to the row once loaded.
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Layouts
import Reader.Shared

// One book of a list: selection column, cover, title, info and status (or intro) lines and
// the more-menu. A right click or a long press without a handler opens the menu.
// The book goes null in a pooled or leaving delegate once its list reloads: every use is guarded.
ItemDelegate {
    id: root

    required property BookItem book
    property bool isEdit: false
    property bool isSelected: false
    // A search or discovery result: kind and intro instead of unread count and check status.
    property bool online: false
    property bool showSourceStatus: false
    property string tagText: ""
    property bool hideSource: root.book?.hideSource ?? false
    // Views in place of the more-menu button.
    property Component trailing: null
    // Set by a page that handles the signal itself; otherwise a tap (or a tap on the cover)
    // opens the book in the reader and a long press opens the menu.
    property bool tapHandled: false
    property bool longPressHandled: false
    property bool coverTapHandled: false

    signal tapped(BookItem book)
    signal longPressed(BookItem book)
    signal coverTapped(BookItem book)
    // A choice in the more-menu (its key).
    signal menuChosen(string key)
    signal sourceTapped
    // The trailing part was made (its maker binds it).
    signal trailingLoaded(Item item)

    function openMenu() {
        root.shownMenu().popup();
    }

    implicitHeight: 92
    padding: 0
    leftPadding: AppTheme.spacing
    rightPadding: 0
    Accessible.name: root.book?.name ?? ""

    onClicked: root.tapHandled ? root.tapped(root.book) : root.book?.openInReader()
    onPressAndHold: root.longPressHandled ? root.longPressed(root.book) : root.openMenu()
    Keys.onMenuPressed: root.openMenu()

    // Takes the right button's press for itself: the row would take it as a click, which opens
    // the book.
    MouseArea {
        anchors.fill: parent
        z: 1
        acceptedButtons: Qt.RightButton
        onClicked: root.openMenu()
    }

    contentItem: RowLayout {
        spacing: AppTheme.spacing

        Item {
            objectName: "selectColumn"
            Layout.preferredWidth: root.isEdit ? 48 : 0
            Layout.fillHeight: true
            clip: true
            Behavior on Layout.preferredWidth  {
                NumberAnimation {
                    duration: 300
                }
            }
            // Loaded from its file: a start compiles no check box control.
            Loader {
                objectName: "selectCheck"
                anchors.centerIn: parent
                active: root.isEdit
                source: root.isEdit ? Qt.resolvedUrl("RowCheck.qml") : ""
                onLoaded: item.checked = Qt.binding(() => root.isSelected)
            }
        }

        CoverImage {
            objectName: "cover"
            book: root.book
            radius: 5
            Layout.preferredWidth: 60.72
            Layout.preferredHeight: 92
            TapHandler {
                onTapped: root.coverTapHandled ? root.coverTapped(root.book) : root.book?.openInReader()
            }
            // Made only where the source's status shows: a shelf row never does.
            Loader {
                active: root.showSourceStatus
                visible: active
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                sourceComponent: TagWidget {
                    objectName: "sourceStatus"
                    horizontalPadding: 1
                    verticalPadding: 1
                    fontSize: 8
                    maxWidth: 60.72
                    text: ""
                }
                onLoaded: {
                    const tag = item as TagWidget;
                    tag.text = Qt.binding(() => root.book?.sourceWeightText ?? "");
                    tag.color = Qt.binding(() => root.book?.sourceWeightColor ?? "transparent");
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 2
            Layout.bottomMargin: 2
            spacing: 2

            RowLayout {
                spacing: AppTheme.spacingSmall
                Label {
                    objectName: "bookName"
                    text: root.book?.name ?? ""
                    font.pixelSize: AppTheme.fontBodyLarge
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                    // A layout rounds a fractional width down, which would elide the text.
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                }
                Rectangle {
                    objectName: "newDot"
                    visible: !root.online && (root.book?.hasNewChapters ?? false)
                    width: 5
                    height: 5
                    radius: 2.5
                    color: "red"
                }
                Item {
                    Layout.fillWidth: true
                }
                TagWidget {
                    objectName: "originTag"
                    visible: !root.hideSource
                    text: root.tagText.length > 0 ? root.tagText : (root.book?.origin ?? "")
                    icon: root.tagText.length > 0 ? "" : "public"
                    tappable: root.tagText.length === 0
                    onTapped: root.sourceTapped()
                }
            }
            Item {
                Layout.fillHeight: true
            }
            RowLayout {
                spacing: AppTheme.spacingSmall
                Label {
                    objectName: "author"
                    text: root.book?.authorText ?? ""
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.secondary
                    elide: Text.ElideRight
                    // A layout rounds a fractional width down, which would elide the text.
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    Layout.fillWidth: true
                }
                Dot {
                }
                Label {
                    objectName: "infoTail"
                    text: root.online ? (root.book?.kindText ?? "") : (root.book?.unreadText ?? "")
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.secondary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            RowLayout {
                visible: !root.online
                spacing: AppTheme.spacingSmall
                Label {
                    objectName: "checkTime"
                    text: root.book?.checkTimeText ?? ""
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.onSurfaceVariant
                }
                Dot {
                }
                Label {
                    objectName: "latest"
                    text: root.book?.latestText ?? ""
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.onSurfaceVariant
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                // Made only while the book updates.
                Loader {
                    objectName: "updating"
                    active: root.book?.updating ?? false
                    visible: active
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    sourceComponent: BusyIndicator {
                        padding: 0
                        running: true
                    }
                }
            }
            Label {
                objectName: "intro"
                visible: root.online
                text: root.book?.introText ?? ""
                font.pixelSize: AppTheme.fontSmall
                color: AppTheme.onSurfaceVariant
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        Loader {
            active: root.trailing !== null
            visible: active
            sourceComponent: root.trailing
            onLoaded: root.trailingLoaded(item)
        }
        // A plain glyph with its own hover and tap: a styled button per row is dear to make.
        MouseArea {
            objectName: "moreButton"
            visible: root.trailing === null
            hoverEnabled: true
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("common_moreMenu")
            onClicked: root.shownMenu().popup(this, 0, height)
            Rectangle {
                anchors.centerIn: parent
                width: 40
                height: 40
                radius: 20
                color: AppTheme.onSurface
                opacity: (parent as MouseArea).containsMouse ? 0.1 : 0
            }
            Icon {
                anchors.fill: parent
                name: "more_vert"
                font.pixelSize: AppTheme.iconSmall
                color: AppTheme.onSurface
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    // The menu is loaded from its file at its first opening (a list makes a row per book shown),
    // and typed by its template: naming its own type would compile it and the styled menu
    // controls with the row.
    property T.Menu bookMenu: null

    function shownMenu(): T.Menu {
        if (!root.bookMenu) {
            const menu = Qt.createComponent("BookMenu.qml").createObject(root, {
                    "objectName": "bookMenu"
                });
            menu.entries = Qt.binding(() => root.book?.menuItems ?? []);
            menu.chosen.connect(key => root.menuChosen(key));
            root.bookMenu = menu as T.Menu;
        }
        return root.bookMenu;
    }
}
