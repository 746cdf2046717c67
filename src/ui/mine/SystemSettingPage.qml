pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Prefs
import Reader.Shared
import Reader.Mine

// The system settings: the look of the app, the boss key, the default cover, the read-record
// sync and the shelf and start-up options. Every control shows and writes its preference.
Page {
    id: root

    required property SystemSettingLogic controller
    property string routeName: ""
    property int routeId: 0

    objectName: "systemSettingPage"
    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr("mine_main_system")
    }

    component Segments: Row {
        id: segments
        required property var labels
        required property int current
        signal chosen(int index)
        spacing: 0
        Repeater {
            model: segments.labels
            delegate: Button {
                id: segment
                required property string modelData
                required property int index
                objectName: "segment_" + segment.modelData
                flat: segment.index !== segments.current
                highlighted: segment.index === segments.current
                text: qsTr(segment.modelData)
                font.pixelSize: AppTheme.fontSmall
                implicitHeight: 36
                onClicked: segments.chosen(segment.index)
            }
        }
    }

    ColorDialog {
        id: colorDialog
        property bool dark: false
        parent: Overlay.overlay
        onColorPicked: value => {
            if (colorDialog.dark)
                PrefGroups.system.darkSeedColor = value;
            else
                PrefGroups.system.lightSeedColor = value;
        }
    }

    Flickable {
        id: scroll
        readonly property real availableWidth: scroll.width
        anchors.fill: parent
        contentHeight: scrollColumn.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
        }
        ColumnLayout {
            id: scrollColumn
            width: scroll.availableWidth
            spacing: 0
            SectionHeader {
                Layout.fillWidth: true
                title: qsTr("pref_system_personalise_basis")
            }
            SettingRow {
                title: qsTr("mine_setting_theme")
                Segments {
                    objectName: "themeSegments"
                    labels: ["mine_setting_system", "mine_setting_light", "mine_setting_dark"]
                    current: PrefGroups.system.themeMode
                    onChosen: index => PrefGroups.system.themeMode = index
                }
            }
            SettingRow {
                title: qsTr("mine_setting_algorithm")
                Segments {
                    labels: ["pref_system_chroma", "pref_system_material"]
                    current: PrefGroups.system.algorithm
                    onChosen: index => PrefGroups.system.algorithm = index
                }
            }
            SettingRow {
                title: qsTr("mine_setting_uiColor")
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "light_mode"
                }
                RoundButton {
                    objectName: "lightSeed"
                    implicitWidth: 40
                    implicitHeight: 40
                    Accessible.name: qsTr("mine_setting_light")
                    background: Rectangle {
                        radius: 18
                        color: PrefGroups.system.lightSeedColor
                        border.color: AppTheme.outline
                        border.width: parent.activeFocus ? 2 : 1
                    }
                    onClicked: {
                        colorDialog.dark = false;
                        colorDialog.color = PrefGroups.system.lightSeedColor;
                        colorDialog.open();
                    }
                }
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "dark_mode"
                }
                RoundButton {
                    objectName: "darkSeed"
                    implicitWidth: 40
                    implicitHeight: 40
                    Accessible.name: qsTr("mine_setting_dark")
                    background: Rectangle {
                        radius: 18
                        color: PrefGroups.system.darkSeedColor
                        border.color: AppTheme.outline
                        border.width: parent.activeFocus ? 2 : 1
                    }
                    onClicked: {
                        colorDialog.dark = true;
                        colorDialog.color = PrefGroups.system.darkSeedColor;
                        colorDialog.open();
                    }
                }
            }
            SettingRow {
                title: qsTr("pref_system_followReaderTheme")
                subtitle: qsTr("pref_system_followReaderThemeTips")
                Switch {
                    checked: PrefGroups.system.followReaderTheme
                    onToggled: PrefGroups.system.followReaderTheme = checked
                }
            }
            SettingRow {
                title: qsTr("mine_setting_autoRotate")
                Switch {
                    checked: PrefGroups.system.autoRotate
                    onToggled: PrefGroups.system.autoRotate = checked
                }
            }
            SettingRow {
                title: qsTr("read_brightness")
                Slider {
                    objectName: "brightnessSlider"
                    width: 160
                    from: 0
                    to: 1
                    value: PrefGroups.system.brightness
                    enabled: !PrefGroups.system.useSystemBrightness
                    onMoved: PrefGroups.system.brightness = value
                }
                CheckBox {
                    text: qsTr("read_systemBrightness")
                    checked: PrefGroups.system.useSystemBrightness
                    onToggled: PrefGroups.system.useSystemBrightness = checked
                }
            }
            SectionHeader {
                Layout.fillWidth: true
                title: qsTr("pref_system_personalise_senior")
            }
            SettingRow {
                title: qsTr("pref_system_personalise_font")
                clickable: true
                chevron: true
                onClicked: root.controller.openFont()
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.controller.fontName
                    color: AppTheme.onSurfaceVariant
                }
            }
            SectionHeader {
                Layout.fillWidth: true
                title: qsTr("pref_system_other_title")
            }
            SettingRow {
                title: qsTr("pref_system_bossKey")
                HotKeyPicker {
                    id: bossKey
                    objectName: "bossKeyPicker"
                    Component.onCompleted: root.controller.showBossKey(bossKey.recorder)
                    onChanged: root.controller.recordBossKey(bossKey.recorder)
                }
            }
            SettingRow {
                title: qsTr("mine_read_defaultCover")
                clickable: true
                chevron: true
                onClicked: root.controller.openDefaultCover()
            }
            SettingRow {
                title: qsTr("pref_system_other_autoSync")
                subtitle: qsTr("pref_system_other_autoSyncTips")
                Switch {
                    checked: PrefGroups.system.autoSync
                    onToggled: root.controller.setAutoSync(checked)
                }
            }
            Repeater {
                model: [{
                        "key": "bookHideSource",
                        "title": "pref_other_bookHideSource",
                        "tips": ""
                    }, {
                        "key": "defaultLastGroup",
                        "title": "pref_system_other_defaultLastGroup",
                        "tips": "pref_system_other_defaultLastGroupTips"
                    }, {
                        "key": "addToGroup",
                        "title": "pref_system_other_addToGroup",
                        "tips": "pref_system_other_addToGroupTips"
                    }, {
                        "key": "drawer",
                        "title": "pref_system_other_drawer",
                        "tips": ""
                    }, {
                        "key": "hideDiscovery",
                        "title": "pref_system_other_hideDiscovery",
                        "tips": ""
                    }, {
                        "key": "bootReadLast",
                        "title": "pref_system_other_readLast",
                        "tips": ""
                    }, {
                        "key": "bootListenLast",
                        "title": "pref_system_other_listenLast",
                        "tips": ""
                    }]
                delegate: SettingRow {
                    id: otherRow
                    required property var modelData
                    title: qsTr(otherRow.modelData.title)
                    subtitle: otherRow.modelData.tips ? qsTr(otherRow.modelData.tips) : ""
                    Switch {
                        objectName: "switch_" + otherRow.modelData.key
                        checked: PrefGroups.other[otherRow.modelData.key] === true
                        onToggled: PrefGroups.other[otherRow.modelData.key] = checked
                    }
                }
            }
            Item {
                Layout.preferredHeight: 100
            }
        }
    }
}
