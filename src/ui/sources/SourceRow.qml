// Loaded parts reach the root by id (bound components fail inside Loaders under Qt 6.4).
// qmllint disable unqualified
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared

// One book source: name and group, URL, discovery and signal marks over a switch; a checkbox,
// the letter icon with its health tag and a more button where the screen asks for them.
Rectangle {
    id: root

    required property string url
    required property string name
    required property string group
    required property bool enabled
    required property bool exploreUsable
    required property color signalColor
    property string healthText: ""
    property color healthColor: "transparent"
    property bool checked: false
    property bool showCheck: false
    property bool showIcon: true
    property bool showHealth: false
    property bool showMore: false
    property bool showDelete: false

    signal tapped()
    signal checkChanged(bool value)
    signal switched(bool value)
    signal menuAsked(real x, real y)
    signal deleteClicked()

    color: hover.hovered ? AppTheme.surfaceVariant : "transparent"
    radius: 6

    // A row reused for another source: the controls follow its values again, also where a
    // click had set them.
    function rebind() {
        if (check.item)
            check.item.checked = Qt.binding(() => root.checked);
        toggle.checked = Qt.binding(() => root.enabled);
    }

    HoverHandler {
        id: hover
    }
    // Whether a point of the row lies on its switch or its more button, which take their own taps.
    function onOwnControl(position: point): bool {
        for (const item of [toggle, more]) {
            if (item.visible && item.contains(item.mapFromItem(root, position)))
                return true;
        }
        return false;
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: (eventPoint) => {
            if (!root.onOwnControl(eventPoint.position))
                root.tapped();
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => root.menuAsked(point.position.x, point.position.y)
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 4
        spacing: 8

        // Made only while rows are checked: a check box per row is dear to make.
        Loader {
            id: check
            Layout.preferredWidth: root.showCheck ? 40 : 0
            visible: Layout.preferredWidth > 0
            active: visible
            Behavior on Layout.preferredWidth {
                NumberAnimation {
                    duration: 300
                }
            }
            sourceComponent: CheckBox {
                objectName: "rowCheck"
                checked: root.checked
                onToggled: root.checkChanged(checked)
            }
        }
        Item {
            visible: root.showIcon
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            TextIcon {
                text: root.name
                size: 40
            }
            Rectangle {
                visible: root.showHealth
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                height: 13
                color: root.healthColor
                opacity: 0.9
                Text {
                    anchors.fill: parent
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: root.healthText
                    color: "white"
                    font.pixelSize: 8
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 6
                    elide: Text.ElideRight
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Row {
                id: nameRow
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "rowName"
                    width: Math.min(implicitWidth, nameRow.width - (tag.visible ? tag.width + nameRow.spacing : 0))
                    text: root.name
                    elide: Text.ElideRight
                    color: AppTheme.onSurface
                    font.pixelSize: 14
                }
                TagWidget {
                    id: tag
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.group.length > 0
                    text: root.group
                    fontSize: 10
                }
            }
            Text {
                Layout.fillWidth: true
                text: root.url
                elide: Text.ElideRight
                color: AppTheme.onSurfaceVariant
                font.pixelSize: 11
            }
        }
        ColumnLayout {
            spacing: 0
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 4
                Text {
                    objectName: "exploreMark"
                    text: root.exploreUsable ? "\u25C9" : "\u2298"
                    color: root.exploreUsable ? "#43a047" : "#9e9e9e"
                    font.pixelSize: 12
                }
                Rectangle {
                    width: 8
                    height: 8
                    radius: 4
                    color: root.signalColor
                }
            }
            // A drawn switch: a styled control per row is dear to make and thousands of rows
            // scroll through the view.
            Item {
                id: toggle
                objectName: "rowSwitch"
                property bool checked: root.enabled
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 30
                implicitHeight: 24
                Accessible.role: Accessible.CheckBox
                Accessible.checkable: true
                Accessible.checked: toggle.checked
                Rectangle {
                    width: parent.width
                    height: 10
                    radius: height / 2
                    y: (parent.height - height) / 2
                    color: toggle.checked ? toggle.Material.switchCheckedTrackColor : toggle.Material.switchUncheckedTrackColor
                }
                Rectangle {
                    x: toggle.checked ? parent.width - width : 0
                    y: (parent.height - height) / 2
                    width: 14
                    height: 14
                    radius: width / 2
                    border.width: 1
                    border.color: Qt.rgba(0, 0, 0, 0.15)
                    color: toggle.checked ? toggle.Material.switchCheckedHandleColor : toggle.Material.switchUncheckedHandleColor
                    Behavior on x {
                        NumberAnimation {
                            duration: 150
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        toggle.checked = !toggle.checked;
                        root.switched(toggle.checked);
                    }
                }
            }
        }
        // A plain glyph with its own hover and tap: a styled button per row is dear to make.
        Text {
            id: more
            objectName: "rowMore"
            visible: root.showMore
            text: "\u22EE"
            font.pixelSize: 14
            color: AppTheme.onSurface
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("common_moreMenu")
            Rectangle {
                z: -1
                anchors.centerIn: parent
                width: 40
                height: 40
                radius: 20
                color: AppTheme.onSurface
                opacity: moreArea.containsMouse ? 0.1 : 0
            }
            MouseArea {
                id: moreArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.menuAsked(more.x, more.y + more.height)
            }
        }
        Loader {
            active: root.showDelete
            visible: active
            sourceComponent: ToolButton {
                text: "\u2715"
                opacity: 0.6
                onClicked: root.deleteClicked()
            }
        }
    }
}
