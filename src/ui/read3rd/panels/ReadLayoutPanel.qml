pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Read3rdPanels

// The quick layout settings: font size and font, a row of themes, line spacings and the way
// to auto-reading, tap zones, page turns and the full settings.
Item {
    id: root

    required property ReaderPanelsLogic panels
    // The colour roles by name; a `var`, so roles are looked up at run time.
    readonly property var colors: root.panels.colors
    signal closed

    implicitWidth: 760
    implicitHeight: card.implicitHeight

    PanelCard {
        id: card
        colors: root.panels.colors
        anchors.fill: parent
        showBack: false
        showClose: true
        title: qsTr("read_setting")
        contentHeight: rows.implicitHeight
        onCloseClicked: {
            root.panels.home();
            root.closed();
        }

        ColumnLayout {
            id: rows
            width: parent.width
            spacing: AppTheme.spacing

            RowLayout {
                objectName: "fontRow"
                Layout.fillWidth: true
                Button {
                    objectName: "fontMinus"
                    text: " A- "
                    flat: true
                    Accessible.name: qsTr("theme_font_minus")
                    onClicked: root.panels.fontMinus()
                }
                Label {
                    objectName: "fontSize"
                    text: root.panels.fontSizeText
                    color: root.colors.onSurface
                    horizontalAlignment: Text.AlignHCenter
                    Layout.preferredWidth: 36
                }
                Button {
                    objectName: "fontPlus"
                    text: " A+ "
                    flat: true
                    Accessible.name: qsTr("theme_font_plus")
                    onClicked: root.panels.fontPlus()
                }
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "fontButton"
                    text: root.panels.fontButtonText
                    Layout.preferredWidth: 120
                    clip: true
                    onClicked: root.panels.openFontPanel()
                }
            }

            RowLayout {
                objectName: "themeRow"
                Layout.fillWidth: true
                spacing: AppTheme.spacing
                Repeater {
                    model: root.panels.rowTiles
                    delegate: Rectangle {
                        id: tile
                        required property string themeId
                        required property string label
                        required property bool current
                        required property var textColor
                        required property var backgroundColor
                        required property string imageUrl
                        required property string fontFamily
                        required property int index
                        objectName: "themeTile"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 48
                        Layout.preferredHeight: 40
                        radius: 6
                        color: tile.backgroundColor !== undefined ? tile.backgroundColor : "white"
                        border.width: tile.current ? 2 : 0
                        border.color: tile.textColor !== undefined ? tile.textColor : "grey"
                        clip: true
                        Accessible.name: tile.label !== "" ? tile.label : qsTr("read_theme")
                        Image {
                            anchors.fill: parent
                            anchors.margins: tile.border.width
                            visible: tile.imageUrl !== ""
                            source: tile.imageUrl
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                        }
                        Label {
                            anchors.centerIn: parent
                            text: qsTr("theme_font_word")
                            color: tile.textColor !== undefined ? tile.textColor : "black"
                            font.family: tile.fontFamily !== "" ? tile.fontFamily : AppTheme.fontFamily
                            font.pixelSize: AppTheme.fontBody
                            elide: Text.ElideRight
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.panels.reader3rd ? root.panels.chooseTheme(tile.themeId) : root.panels.chooseBasicTile(tile.index)
                        }
                    }
                }
                Button {
                    objectName: "themeMore"
                    visible: root.panels.reader3rd
                    text: qsTr("theme_common_more")
                    onClicked: root.panels.openPanel("theme")
                }
            }

            RowLayout {
                objectName: "spacingRow"
                Layout.fillWidth: true
                spacing: AppTheme.spacing
                Repeater {
                    model: root.panels.spacingChoices
                    delegate: Button {
                        id: spacing
                        required property int value
                        required property bool current
                        required property int index
                        objectName: "spacing" + spacing.index
                        Layout.fillWidth: true
                        Layout.minimumWidth: 56
                        implicitHeight: 40
                        flat: true
                        // Three lines drawn as far apart as the spacing asks.
                        contentItem: Item {
                            implicitHeight: 24
                            Column {
                                anchors.centerIn: parent
                                spacing: spacing.value / 4
                                Repeater {
                                    model: 3
                                    Rectangle {
                                        width: 28
                                        height: 2
                                        color: root.colors.primary
                                    }
                                }
                            }
                        }
                        background: Rectangle {
                            radius: 6
                            color: spacing.hovered ? root.colors.surfaceVariant : "transparent"
                            border.width: spacing.current ? 2 : 1
                            border.color: spacing.current ? AppTheme.withAlpha(root.colors.primary, 0.7) : root.colors.outlineVariant
                        }
                        Accessible.name: qsTr("read_spacing") + spacing.index
                        onClicked: root.panels.setLineSpacing(spacing.value)
                    }
                }
                Button {
                    objectName: "spacingMore"
                    text: root.panels.reader3rd ? qsTr("theme_common_edit") : qsTr("pref_read_layout_label")
                    onClicked: root.panels.openPanel(root.panels.reader3rd ? "theme_edit" : "basic_layout")
                }
            }

            RowLayout {
                objectName: "buttonRow"
                Layout.fillWidth: true
                Repeater {
                    model: [{
                            "key": "auto",
                            "text": qsTr("read_autoRead")
                        }, {
                            "key": "tap",
                            "text": qsTr("pref_read_action_title")
                        }, {
                            "key": "flip",
                            "text": qsTr("pref_read_flip_" + root.panels.flipName)
                        }, {
                            "key": "more",
                            "text": qsTr("read_more")
                        }]
                    delegate: Button {
                        id: entry
                        required property var modelData
                        objectName: "entry_" + entry.modelData.key
                        flat: true
                        Layout.fillWidth: true
                        text: entry.modelData.text
                        contentItem: IconText {
                            iconName: "chevron_right"
                            iconAfter: true
                        }
                        onClicked: {
                            switch (entry.modelData.key) {
                            case "auto":
                                root.panels.openPanel("auto_mini");
                                break;
                            case "tap":
                                root.panels.openPanel("tap_area");
                                break;
                            case "flip":
                                root.panels.openPanel("flip");
                                break;
                            default:
                                root.panels.toMore();
                                break;
                            }
                        }
                    }
                }
            }
        }
    }
}
