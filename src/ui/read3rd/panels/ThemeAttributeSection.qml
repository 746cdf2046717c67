pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Read3rdPanels

// One section of the theme attributes: its header and a grid of rows, each with the control
// its kind of value needs.
ColumnLayout {
    id: sectionItem

    required property ReaderPanelsLogic panels
    readonly property var colors: sectionItem.panels.colors
    required property string title
    required property string section
    required property AttributeRowModel rows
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
        columns: Math.max(1, Math.floor(sectionItem.width / 360))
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
                    color: sectionItem.colors.onSurface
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
                        onReported: v => sectionItem.panels.setAttribute(sectionItem.section, attr.key, v)
                    }
                }
                Repeater {
                    model: attr.type === "bool" ? 1 : 0
                    Switch {
                        visible: attr.type === "bool"
                        scale: 0.7
                        checked: attr.type === "bool" && attr.value
                        onToggled: sectionItem.panels.setAttribute(sectionItem.section, attr.key, checked)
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
                        onActivated: i => sectionItem.panels.setAttribute(sectionItem.section, attr.key, attr.options[i])
                    }
                }
                MouseArea {
                    visible: attr.type === "color" || attr.type === "font" || attr.type === "image"
                    implicitWidth: linkRow.implicitWidth
                    implicitHeight: 32
                    cursorShape: Qt.PointingHandCursor
                    onClicked: sectionItem.panels.aim(sectionItem.section, attr.key, attr.type)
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
                            border.color: sectionItem.colors.outlineVariant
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
                            color: sectionItem.colors.onSurfaceVariant
                        }
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron_right"
                            color: sectionItem.colors.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }
}
