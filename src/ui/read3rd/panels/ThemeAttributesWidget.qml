// Delegates here reach the outer ids unbound: a bound component breaks the list delegates
// under Qt 6.4 ("Component is not ready").
// qmllint disable unqualified
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Read3rdPanels

// The attributes of the shown theme on three tabs (basic, light, dark), section by section,
// each row with the control its kind of value needs.
Item {
    id: root

    required property ReaderPanelsLogic panels
    readonly property var colors: root.panels.colors

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingSmall

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 32
            TabBar {
                id: tabs
                objectName: "attrTabs"
                currentIndex: root.panels.attrTabIndex
                background: Item {
                }
                Repeater {
                    model: ["theme_edit_basic", "theme_edit_light", "theme_edit_dark"]
                    delegate: TabButton {
                        id: tab
                        required property string modelData
                        required property int index
                        text: qsTr(tab.modelData)
                        font.pixelSize: AppTheme.fontSmall
                        font.bold: tabs.currentIndex === tab.index
                        width: implicitWidth + 16
                        onClicked: root.panels.attrTabIndex = tab.index
                    }
                }
            }
            CheckBox {
                objectName: "attrBookTheme"
                text: qsTr("theme_more_exclusive")
                font.pixelSize: AppTheme.fontSmall
                checked: root.panels.bookTheme
                onClicked: root.panels.toggleBookTheme()
            }
        }

        ListView {
            id: list
            objectName: "attrList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
            }
            model: root.panels.attributeSheet
            header: Item {
                width: list.width
                height: root.panels.attrTabIndex === 0 ? 36 : 0
                visible: root.panels.attrTabIndex === 0
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: AppTheme.spacingLarge
                    anchors.rightMargin: AppTheme.spacingLarge
                    Label {
                        text: qsTr("theme_common_pin")
                        color: root.colors.onSurface
                        Layout.fillWidth: true
                    }
                    Switch {
                        objectName: "pinSwitch"
                        scale: 0.7
                        checked: root.panels.themePinned()
                        onToggled: root.panels.setThemePinned(checked)
                    }
                }
            }
            footer: Item {
                width: list.width
                height: 40
            }
            delegate: ColumnLayout {
                id: sectionItem
                required property string title
                required property string section
                required property AttributeRowModel rows
                width: list.width
                spacing: 0
                SectionHeader {
                    Layout.fillWidth: true
                    title: qsTr(sectionItem.title)
                    topPadding: AppTheme.spacingLarge
                }
                GridLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingLarge
                    Layout.rightMargin: AppTheme.spacingLarge
                    columns: Math.max(1, Math.floor(list.width / 360))
                    columnSpacing: AppTheme.spacingXLarge
                    rowSpacing: 2
                    Repeater {
                        model: sectionItem.rows
                        delegate: RowLayout {
                            id: attr
                            required property string key
                            required property string type
                            required property int min
                            required property int max
                            required property var options
                            required property var value
                            required property string display
                            required property string family
                            objectName: "attr_" + sectionItem.section + "_" + attr.key
                            Layout.fillWidth: true
                            Layout.preferredHeight: 36
                            Label {
                                text: qsTr("theme_attr_" + attr.key)
                                color: root.colors.onSurface
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Repeater {
                                model: attr.type === "number" ? 1 : 0
                                NumberStepper {
                                    visible: attr.type === "number"
                                    from: attr.min
                                    to: attr.max
                                    value: attr.type === "number" ? attr.value : 0
                                    onReported: v => root.panels.setAttribute(sectionItem.section, attr.key, v)
                                }
                            }
                            Repeater {
                                model: attr.type === "bool" ? 1 : 0
                                Switch {
                                    visible: attr.type === "bool"
                                    scale: 0.7
                                    checked: attr.type === "bool" && attr.value
                                    onToggled: root.panels.setAttribute(sectionItem.section, attr.key, checked)
                                }
                            }
                            Repeater {
                                model: attr.type === "picker" ? 1 : 0
                                ComboBox {
                                    objectName: "alignPicker"
                                    visible: attr.type === "picker"
                                    implicitWidth: 180
                                    model: attr.options.map(o => qsTr("typing_align_" + o))
                                    delegate: ItemDelegate {
                                        required property string modelData
                                        required property int index
                                        width: 180
                                        text: modelData
                                    }
                                    currentIndex: attr.options.indexOf(attr.value)
                                    onActivated: i => root.panels.setAttribute(sectionItem.section, attr.key, attr.options[i])
                                }
                            }
                            MouseArea {
                                visible: attr.type === "color" || attr.type === "font" || attr.type === "image"
                                implicitWidth: linkRow.implicitWidth
                                implicitHeight: 32
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.panels.aim(sectionItem.section, attr.key, attr.type)
                                Row {
                                    id: linkRow
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 6
                                    Rectangle {
                                        visible: attr.type === "color" && attr.value !== undefined
                                        width: 44
                                        height: 32
                                        radius: 5
                                        color: attr.type === "color" && attr.value !== undefined ? attr.value : "transparent"
                                        border.color: root.colors.outlineVariant
                                    }
                                    Image {
                                        visible: attr.type === "image" && attr.value !== ""
                                        width: 44
                                        height: 32
                                        source: attr.type === "image" ? attr.value : ""
                                        fillMode: Image.PreserveAspectCrop
                                    }
                                    Label {
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: attr.type === "font" || attr.value === undefined || attr.value === ""
                                        text: attr.type === "font" ? attr.display : qsTr("theme_attr_none")
                                        font.pixelSize: AppTheme.fontSmall
                                        font.family: attr.family !== "" ? attr.family : AppTheme.fontFamily
                                        color: root.colors.onSurfaceVariant
                                    }
                                    Icon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "chevron_right"
                                        color: root.colors.onSurfaceVariant
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
