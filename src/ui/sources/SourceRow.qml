// A Loader cannot make a bound component under Qt 6.4: each loaded part is made plain, and its
// Loader binds it to the row once loaded.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reader.Shared
import Reader.Sources

// One book source: name and group, URL, discovery and signal marks over a switch; a checkbox,
// the letter icon with its health tag and a more button where the screen asks for them.
// Lists scroll thousands of these, each made once and then given other sources: what the row
// shows is one painted picture (`SourceRowFace`), with one pointer area and plain hit items over
// it; only the edit mode's check box and the delete button are controls.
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

    signal tapped
    signal checkChanged(bool value)
    signal switched(bool value)
    signal menuAsked(real x, real y)
    signal deleteClicked

    color: area.containsMouse ? AppTheme.surfaceVariant : "transparent"
    radius: 6

    // A row reused for another source: the controls follow its values again, also where a
    // click had set them.
    function rebind() {
        if (check.item)
            check.item.checked = Qt.binding(() => root.checked);
        toggle.checked = Qt.binding(() => root.enabled);
    }

    // Whether a point of the row lies on the item `item` (when shown).
    function hits(item: Item, position: point): bool {
        return item.visible && item.contains(item.mapFromItem(root, position));
    }

    // The row's one pointer area: taps on the switch and the more glyph go to them, others to
    // the row; a right click asks for the menu.
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            const at = Qt.point(mouse.x, mouse.y);
            if (mouse.button === Qt.RightButton)
                root.menuAsked(mouse.x, mouse.y);
            else if (root.hits(toggle, at))
                toggle.flip();
            else if (root.hits(more, at))
                root.menuAsked(more.x, more.y + more.height);
            else
                root.tapped();
        }
    }

    SourceRowFace {
        id: face
        anchors.fill: parent
        name: root.name
        group: root.group
        url: root.url
        healthText: root.healthText
        healthColor: root.healthColor
        signalColor: root.signalColor
        exploreUsable: root.exploreUsable
        on: toggle.checked
        showIcon: root.showIcon
        showHealth: root.showHealth
        showMore: root.showMore
        leftInset: check.visible ? check.x + check.width + 8 : 8
        rightInset: remove.active ? parent.width - remove.x + 8 : 4
        textColor: AppTheme.onSurface
        subtleColor: AppTheme.onSurfaceVariant
        tagColor: AppTheme.primary
        trackOnColor: toggle.Material.switchCheckedTrackColor
        trackOffColor: toggle.Material.switchUncheckedTrackColor
        handleOnColor: toggle.Material.switchCheckedHandleColor
        handleOffColor: toggle.Material.switchUncheckedHandleColor
    }

    // The hover circle of the more glyph.
    Rectangle {
        visible: root.showMore && area.containsMouse && root.hits(more, Qt.point(area.mouseX, area.mouseY))
        x: more.x + 4
        y: more.y + 4
        width: 40
        height: 40
        radius: 20
        color: AppTheme.onSurface
        opacity: 0.1
    }

    // Where the painted switch and more glyph lie; their taps come through the row's area.
    Item {
        id: toggle
        objectName: "rowSwitch"
        property bool checked: root.enabled
        x: face.switchRect.x
        y: face.switchRect.y
        width: face.switchRect.width
        height: face.switchRect.height
        Accessible.role: Accessible.CheckBox
        Accessible.checkable: true
        Accessible.checked: toggle.checked
        function flip() {
            toggle.checked = !toggle.checked;
            root.switched(toggle.checked);
        }
    }
    Item {
        id: more
        objectName: "rowMore"
        visible: root.showMore
        x: face.moreRect.x
        y: face.moreRect.y
        width: face.moreRect.width
        height: face.moreRect.height
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("common_moreMenu")
    }

    // Made only while rows are checked: a check box per row is dear to make.
    Loader {
        id: check
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: root.showCheck ? 40 : 0
        visible: width > 0
        active: visible
        Behavior on width  {
            NumberAnimation {
                duration: 300
            }
        }
        sourceComponent: CheckBox {
            objectName: "rowCheck"
        }
        onLoaded: {
            const box = check.item as CheckBox;
            box.checked = Qt.binding(() => root.checked);
            box.toggled.connect(() => root.checkChanged(box.checked));
        }
    }

    Loader {
        id: remove
        anchors.right: parent.right
        anchors.rightMargin: AppTheme.spacingSmall
        anchors.verticalCenter: parent.verticalCenter
        active: root.showDelete
        visible: active
        sourceComponent: ToolButton {
            contentItem: Icon {
                name: "close"
            }
            Accessible.name: qsTr("common_delete")
            opacity: 0.6
        }
        onLoaded: (remove.item as ToolButton).clicked.connect(root.deleteClicked)
    }
}
