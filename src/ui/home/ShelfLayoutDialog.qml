pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Prefs
import Reader.Shared
import Reader.Home

// The shelf's layout: grid or list and the cover size, the tool bar, and the order. Each
// choice is written at once.
Dialog {
    id: root

    required property HomeShelfLogic controller

    objectName: "shelfLayoutDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 600) - 48, 520)
    modal: true
    Overlay.modal: Scrim {
    }
    title: qsTr("shelf_layout_title")
    background: Rectangle {
        color: AppTheme.surface
        radius: 12
    }

    // Each choice is a group of its own: the radios of one column are not one group.
    ButtonGroup {
        id: viewGroup
    }
    ButtonGroup {
        id: barGroup
    }
    ButtonGroup {
        id: sortGroup
    }

    RowLayout {
        width: parent.width
        spacing: AppTheme.spacingLarge

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Label {
                text: qsTr("shelf_layout_view")
                font.bold: true
            }
            RadioButton {
                objectName: "listRadio"
                ButtonGroup.group: viewGroup
                text: qsTr("shelf_layout_list")
                checked: !PrefGroups.other.shelfGrid
                onClicked: PrefGroups.other.shelfGrid = false
            }
            RadioButton {
                objectName: "gridRadio"
                ButtonGroup.group: viewGroup
                text: qsTr("shelf_layout_grid")
                checked: PrefGroups.other.shelfGrid
                onClicked: PrefGroups.other.shelfGrid = true
            }
            Label {
                visible: PrefGroups.other.shelfGrid
                text: qsTr("shelf_layout_size")
            }
            Slider {
                objectName: "gridSizeSlider"
                visible: PrefGroups.other.shelfGrid
                from: 3
                to: 8
                stepSize: 1
                snapMode: Slider.SnapAlways
                value: PrefGroups.other.shelfGridCount
                onMoved: PrefGroups.other.shelfGridCount = Math.round(value)
            }
            Label {
                text: qsTr("shelf_topBar_title")
                font.bold: true
            }
            Repeater {
                model: [{
                        "value": 2,
                        "label": "shelf_topBar_group"
                    }, {
                        "value": 1,
                        "label": "shelf_topBar_manage"
                    }, {
                        "value": 0,
                        "label": "shelf_topBar_none"
                    }]
                delegate: RadioButton {
                    required property var modelData
                    objectName: "barRadio" + modelData.value
                    ButtonGroup.group: barGroup
                    text: qsTr(modelData.label)
                    checked: PrefGroups.system.shelfBar === modelData.value
                    onClicked: PrefGroups.system.shelfBar = modelData.value
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Label {
                text: qsTr("shelf_layout_sort")
                font.bold: true
            }
            Repeater {
                model: [{
                        "value": -1,
                        "label": "shelf_sort_complex"
                    }, {
                        "value": 0,
                        "label": "shelf_sort_recentlyRead"
                    }, {
                        "value": 1,
                        "label": "shelf_sort_recentlyUpdated"
                    }, {
                        "value": 2,
                        "label": "shelf_sort_name"
                    }]
                delegate: RadioButton {
                    required property var modelData
                    ButtonGroup.group: sortGroup
                    text: qsTr(modelData.label)
                    checked: root.controller.sort === modelData.value
                    onClicked: root.controller.changeSort(modelData.value)
                }
            }
        }
    }

    footer: DialogButtonBox {
        background: null
        Button {
            text: qsTr("common_close")
            flat: true
            DialogButtonBox.buttonRole: Dialog.RejectRole
        }
    }
}
