pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared

// One search result: cover, name with its source (or the size of its group), author and kind,
// two lines of introduction. Lists of results fill while a search streams in and make rows by
// the dozen per frame, so a row is a handful of plain items placed by anchors: no layouts, no
// styled control, no menu. The only state of its own, the cover's failure, resets with the cover.
// The book goes null in a pooled or leaving delegate once its list reloads: every use is guarded.
MouseArea {
    id: root

    required property BookItem book
    // The number of books the row stands for; from 2 on it shows instead of the source, with a
    // chevron at the end.
    property int groupSize: 1
    // "current" for the book being re-sourced, another text for a source already tried.
    property string mark: ""
    property bool highlighted: false

    signal tapped
    signal coverTapped
    signal sourceTapped

    readonly property bool grouped: root.groupSize >= 2
    readonly property bool showsTag: root.grouped || !(root.book?.hideSource ?? false)

    implicitHeight: 92
    hoverEnabled: true
    Accessible.role: Accessible.ListItem
    Accessible.name: root.book?.name ?? ""
    onClicked: root.tapped()
    // The first click of a double click opened the row already.
    onDoubleClicked: {
    }

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: AppTheme.onSurface
        opacity: root.highlighted ? 0.12 : (root.containsMouse ? 0.05 : 0)
        visible: opacity > 0
    }

    Rectangle {
        objectName: "sourceMark"
        visible: root.mark.length > 0
        width: 4
        height: root.height
        color: root.mark === "current" ? AppTheme.currentMark : AppTheme.otherMark
    }

    MouseArea {
        id: coverArea
        objectName: "cover"
        x: 8
        width: 60.72
        height: 92
        onClicked: root.coverTapped()
        onDoubleClicked: {
        }

        // The book's name on the default cover while no picture is shown.
        Rectangle {
            anchors.fill: parent
            visible: cover.status !== Image.Ready
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop {
                    position: 0
                    color: Qt.darker(AppTheme.primary, 1.3)
                }
                GradientStop {
                    position: 0.08
                    color: AppTheme.primary
                }
                GradientStop {
                    position: 1
                    color: Qt.lighter(AppTheme.primary, 1.15)
                }
            }
            Label {
                objectName: "placeholderText"
                anchors.fill: parent
                anchors.margins: AppTheme.spacing
                text: root.book?.name ?? ""
                // Readable on the gradient's lightest end.
                color: AppTheme.textOn(Qt.lighter(AppTheme.primary, 1.15))
                font.pixelSize: AppTheme.fontSmall
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        Image {
            id: cover
            objectName: "coverImage"
            // The book's cover, else the user's default cover (also when the cover fails).
            readonly property string own: root.book?.coverSource ?? ""
            property bool failed: false
            readonly property string shown: cover.own.length > 0 && !cover.failed ? cover.own : (root.book?.defaultCoverSource ?? "")
            onOwnChanged: cover.failed = false
            onStatusChanged: {
                if (cover.status === Image.Error && cover.shown === cover.own)
                    cover.failed = true;
            }
            anchors.fill: parent
            source: cover.shown
            sourceSize.width: 122
            sourceSize.height: 184
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            visible: cover.status === Image.Ready
        }
    }

    Item {
        id: texts
        anchors.left: coverArea.right
        anchors.leftMargin: AppTheme.spacing
        anchors.right: parent.right
        anchors.rightMargin: 32
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 2
        anchors.bottomMargin: 2

        Label {
            objectName: "bookName"
            width: Math.min(implicitWidth, texts.width - (tag.visible ? tag.width + 8 : 0))
            text: root.book?.name ?? ""
            font.pixelSize: AppTheme.fontBodyLarge
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            id: tag
            objectName: "originTag"
            readonly property real textLimit: Math.min(100, (root.Window.width > 0 ? root.Window.width : 400) * 0.2)
            anchors.right: parent.right
            y: 2
            visible: root.showsTag
            width: tagRow.width + 10
            height: tagText.implicitHeight + 4
            radius: 5
            color: AppTheme.primary
            Row {
                id: tagRow
                x: 5
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                // The origin's mark; a group shows its size alone.
                Icon {
                    visible: !root.grouped
                    anchors.verticalCenter: parent.verticalCenter
                    name: "public"
                    color: tagText.color
                    font.pixelSize: Math.round(tagText.font.pixelSize * 1.2)
                }
                Label {
                    id: tagText
                    objectName: "tagText"
                    width: Math.min(implicitWidth, tag.textLimit)
                    text: root.grouped ? String(root.groupSize) : (root.book?.origin ?? "")
                    color: AppTheme.textOn(tag.color)
                    font.pixelSize: AppTheme.fontLabelSmall
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: !root.grouped
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: root.sourceTapped()
                onDoubleClicked: {
                }
            }
        }
        Label {
            objectName: "author"
            anchors.bottom: intro.top
            anchors.bottomMargin: 2
            width: parent.width
            text: (root.book?.authorText ?? "") + "  \u00B7  " + (root.book?.kindText ?? "")
            font.pixelSize: AppTheme.fontSmall
            color: AppTheme.secondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Label {
            id: intro
            objectName: "intro"
            anchors.bottom: parent.bottom
            width: parent.width
            text: root.book?.introText ?? ""
            font.pixelSize: AppTheme.fontSmall
            color: AppTheme.onSurfaceVariant
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    Icon {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        visible: root.grouped
        name: "chevron_right"
        font.pixelSize: AppTheme.iconMedium
    }
}
