pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// One book group: its cover image or a collage of its first four books, the default seal, the
// group menu, the name (or a field while renaming) and the book count.
Item {
    id: root

    property string name: ""
    property string countText: ""
    // The group's own cover image; empty: the collage.
    property string coverSource: ""
    // Up to four { url, name } of the group's first books.
    property var collage: []
    property size coverSize: Qt.size(90, 136)
    property bool isDefault: false
    property bool editing: false
    property var menuItems: []

    signal tapped
    // Leaves the renaming without a change.
    signal editEnded
    signal menuChosen(string key)
    signal nameSubmitted(string text)

    function tap(): void {
        if (root.editing)
            root.editEnded();
        else
            root.tapped();
    }
    function openMenu(): void {
        if (root.menuItems.length > 0)
            menu.popup();
    }

    activeFocusOnTab: true
    implicitWidth: root.coverSize.width
    implicitHeight: column.implicitHeight
    Accessible.name: root.name
    Keys.onReturnPressed: root.tap()
    Keys.onEnterPressed: root.tap()
    Keys.onMenuPressed: root.openMenu()

    HoverHandler {
        id: hover
    }

    ColumnLayout {
        id: column

        width: root.width
        spacing: AppTheme.spacingSmall

        Item {
            objectName: "groupCover"
            Layout.preferredWidth: root.coverSize.width
            Layout.preferredHeight: root.coverSize.height

            Image {
                id: cover
                objectName: "groupImage"
                anchors.fill: parent
                visible: root.coverSource.length > 0 && cover.status === Image.Ready
                source: root.coverSource
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
                layer.enabled: cover.visible && GraphicsInfo.api !== GraphicsInfo.Software
                layer.effect: RoundedMask {
                    radius: 5
                }
            }
            Rectangle {
                objectName: "collage"
                anchors.fill: parent
                visible: !cover.visible
                radius: 5
                color: AppTheme.withAlpha(AppTheme.secondaryContainer, 0.5)

                Grid {
                    x: 4
                    y: 4
                    columns: 2
                    spacing: AppTheme.spacingSmall
                    Repeater {
                        model: root.collage.length
                        delegate: NetImage {
                            id: cell
                            required property int index
                            readonly property var entry: root.collage[cell.index]
                            objectName: "collageCell"
                            width: (root.coverSize.width - 12) / 2
                            height: (root.coverSize.height - 12) / 2
                            url: cell.entry ? cell.entry.url : ""
                            placeholderText: cell.entry ? cell.entry.name : ""
                            fillMode: Image.PreserveAspectCrop
                            clip: true
                        }
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 5
                color: "white"
                opacity: hover.hovered || root.activeFocus ? 0.12 : 0
            }
            Icon {
                objectName: "defaultSeal"
                visible: root.isDefault
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: AppTheme.spacingSmall
                anchors.rightMargin: AppTheme.spacingMedium
                name: "check_circle"
                color: AppTheme.primary
                font.pixelSize: AppTheme.iconSmall
            }
            TapHandler {
                onTapped: root.tap()
                onLongPressed: {
                    if (root.editing)
                        root.editEnded();
                }
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: root.openMenu()
            }
            ToolButton {
                objectName: "groupMoreButton"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 2
                visible: root.menuItems.length > 0
                contentItem: Icon {
                    name: "more_vert"
                    font.pixelSize: AppTheme.iconMedium
                }
                font.pixelSize: AppTheme.fontBodyLarge
                implicitWidth: 24
                implicitHeight: 24
                padding: 0
                Accessible.name: qsTr("common_moreMenu")
                ToolTip.visible: hovered && Accessible.name.length > 0
                ToolTip.text: Accessible.name
                onClicked: menu.popup(this, 0, height)
            }
        }
        Item {
            Layout.preferredWidth: root.coverSize.width
            Layout.preferredHeight: 17
            Label {
                objectName: "groupName"
                anchors.fill: parent
                visible: !root.editing
                text: root.name
                color: AppTheme.onSurface
                font.pixelSize: AppTheme.fontSmall
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            RTextField {
                id: nameField
                objectName: "groupNameField"
                anchors.fill: parent
                visible: root.editing
                hint: ""
                fontSize: 12
                iconSize: 16
                radius: 2
                padding: 0
                onSubmitted: text => root.nameSubmitted(text)
                // Each renaming starts from the name, with the focus in the field.
                onVisibleChanged: {
                    if (!nameField.visible)
                        return;
                    nameField.text = root.name;
                    nameField.input.forceActiveFocus();
                }
            }
        }
        Label {
            objectName: "groupCount"
            Layout.preferredWidth: root.coverSize.width
            text: root.countText
            font.pixelSize: AppTheme.fontLabelSmall
            opacity: 0.5
            color: AppTheme.secondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    BookMenu {
        id: menu
        objectName: "groupMenu"
        entries: root.menuItems
        onChosen: key => root.menuChosen(key)
    }
}
