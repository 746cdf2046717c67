pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Prefs
import Reader.Personalise

// Every reading preference that is not a theme document. The rows bind to the preferences, so
// a write from anywhere (the reader's panels too) shows at once.
Page {
    id: root
    objectName: "readSettingPage"

    required property ReadSettingLogic controller
    property string routeName: ""
    property int routeId: 0

    readonly property bool reader3rd: PrefGroups.readControl.reader3rd === true
    readonly property real rowWidth: Math.min(list.width - 32, 720)

    background: Rectangle {
        color: AppTheme.background
    }
    header: PageBar {
        title: qsTr("mine_main_read")
    }

    // A switch over one preference of a group.
    component SwitchRow: SettingRows {
        id: switchRow
        required property string group
        required property string key
        objectName: "row_" + switchRow.key
        onActivated: PrefGroups[switchRow.group][switchRow.key] = !PrefGroups[switchRow.group][switchRow.key]
        Switch {
            objectName: "switch_" + switchRow.key
            checked: PrefGroups[switchRow.group][switchRow.key] === true
            onToggled: PrefGroups[switchRow.group][switchRow.key] = checked
        }
    }
    // A stepper over one number of the basic look.
    component StepperRow: SettingRows {
        id: stepperRow
        required property string key
        property int from: 0
        required property int to
        objectName: "row_" + stepperRow.key
        NumberStepper {
            objectName: "stepper_" + stepperRow.key
            value: PrefGroups.readLayout[stepperRow.key]
            from: stepperRow.from
            to: stepperRow.to
            onReported: v => PrefGroups.readLayout[stepperRow.key] = Math.round(v)
        }
    }
    // A drop-down over one stored choice: `names` in stored order, shown through `prefix`.
    component ChoiceRow: SettingRows {
        id: choiceRow
        required property string group
        required property string key
        required property var names
        property string prefix: ""
        property int boxWidth: 190
        objectName: "row_" + choiceRow.key
        onActivated: box.popup.open()
        ComboBox {
            id: box
            objectName: "choice_" + choiceRow.key
            width: Math.min(choiceRow.boxWidth, root.rowWidth / 2)
            // The stored names: a change of language retranslates the texts, not the model.
            model: choiceRow.names
            displayText: box.currentIndex < 0 ? "" : qsTr(choiceRow.prefix + choiceRow.names[box.currentIndex])
            delegate: ItemDelegate {
                required property string modelData
                required property int index
                width: box.width
                text: qsTr(choiceRow.prefix + modelData)
                highlighted: box.highlightedIndex === index
            }
            // Enumerations read as their index, texts as their name.
            currentIndex: {
                const stored = PrefGroups[choiceRow.group][choiceRow.key];
                return typeof stored === "string" ? choiceRow.names.indexOf(stored) : stored;
            }
            onActivated: index => PrefGroups[choiceRow.group][choiceRow.key] = choiceRow.names[index]
        }
    }
    // A row that opens another page.
    component LinkRow: SettingRows {
        id: linkRow
        property string trailing: ""
        Label {
            text: linkRow.trailing
            color: AppTheme.onSurfaceVariant
            anchors.verticalCenter: parent.verticalCenter
        }
        Icon {
            name: "chevron_right"
            font.pixelSize: AppTheme.iconMedium
            color: AppTheme.onSurfaceVariant
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    component Header: SectionHeader {
        Layout.fillWidth: true
        leftPadding: AppTheme.spacingLarge
    }

    Dialog {
        id: resetConfirm
        objectName: "resetConfirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 340
        modal: true
        title: qsTr("common_confirm")
        contentItem: Label {
            text: qsTr("pref_read_2nd_resetConfirm")
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "resetCancel"
                flat: true
                text: qsTr("common_cancel")
                onClicked: resetConfirm.reject()
            }
            Button {
                objectName: "resetAccept"
                flat: true
                text: qsTr("common_reset")
                onClicked: resetConfirm.accept()
            }
        }
        onAccepted: root.controller.resetReader3nd()
    }

    ColorDialog {
        id: colorDialog
        objectName: "readColorDialog"
        property string key: ""
        parent: Overlay.overlay
        onColorPicked: picked => PrefGroups.readTheme[colorDialog.key] = picked
    }

    ScrollView {
        id: list
        anchors.fill: parent
        // Not from the content, which takes its width from the view.
        implicitWidth: 400
        implicitHeight: 400
        contentWidth: availableWidth

        ColumnLayout {
            id: column
            x: Math.max(16, (list.availableWidth - root.rowWidth) / 2)
            width: root.rowWidth
            spacing: 0

            SettingRows {
                objectName: "row_reader3rd"
                label: qsTr("pref_read_2nd_reader")
                bold: true
                implicitHeight: 56
                TabBar {
                    objectName: "readerStyle"
                    currentIndex: root.reader3rd ? 1 : 0
                    TabButton {
                        objectName: "reader3rd_false"
                        width: implicitWidth
                        text: qsTr("pref_read_2nd_base")
                        onClicked: PrefGroups.readControl.reader3rd = false
                    }
                    TabButton {
                        objectName: "reader3rd_true"
                        width: implicitWidth
                        text: qsTr("pref_read_2nd_web")
                        onClicked: PrefGroups.readControl.reader3rd = true
                    }
                }
            }
            LinkRow {
                objectName: "row_reset"
                visible: root.reader3rd
                label: qsTr("pref_read_2nd_reset")
                subtitle: qsTr("pref_read_2nd_resetTips")
                labelColor: AppTheme.error
                subtitleColor: AppTheme.error
                trailing: qsTr("common_reset")
                enabled: !root.controller.resetting
                onActivated: resetConfirm.open()
            }

            Header {
                visible: !root.reader3rd
                title: qsTr("pref_personalise_title")
            }
            LinkRow {
                objectName: "row_font"
                visible: !root.reader3rd
                label: qsTr("pref_personalise_font_title")
                trailing: root.controller.fontTitle
                onActivated: root.controller.openFont()
            }
            LinkRow {
                objectName: "row_backdrop"
                visible: !root.reader3rd
                label: qsTr("pref_personalise_backdrop_read")
                onActivated: root.controller.openImages()
            }

            Header {
                visible: !root.reader3rd
                title: qsTr("pref_read_theme_readTheme")
            }
            SettingRows {
                objectName: "row_presets"
                visible: !root.reader3rd
                label: qsTr("mine_read_presets")
                Row {
                    spacing: AppTheme.spacing
                    Repeater {
                        model: root.controller.presetBackgrounds.length
                        delegate: RoundButton {
                            id: preset
                            required property int index
                            objectName: "preset_" + preset.index
                            width: 40
                            height: 40
                            text: qsTr("mine_read_word")
                            Accessible.name: qsTr("mine_read_presets") + " " + (preset.index + 1)
                            onClicked: root.controller.choosePreset(preset.index)
                            contentItem: Label {
                                text: preset.text
                                color: root.controller.presetForegrounds[preset.index]
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            background: Rectangle {
                                radius: width / 2
                                color: root.controller.presetBackgrounds[preset.index]
                                border.width: root.controller.presetIndex === preset.index ? 3 : (preset.visualFocus ? 2 : 1)
                                border.color: root.controller.presetIndex === preset.index || preset.visualFocus ? AppTheme.primary : AppTheme.outlineVariant
                            }
                        }
                    }
                }
            }
            Repeater {
                model: [{
                        "label": "mine_read_textColor",
                        "light": "lightForegroundColor",
                        "dark": "darkForegroundColor"
                    }, {
                        "label": "mine_read_backgroundColor",
                        "light": "lightBackgroundColor",
                        "dark": "darkBackgroundColor"
                    }]
                delegate: SettingRows {
                    id: colorRow
                    required property var modelData
                    visible: !root.reader3rd
                    label: qsTr(colorRow.modelData.label)
                    subtitle: qsTr("mine_read_customize")
                    Repeater {
                        model: [colorRow.modelData.light, colorRow.modelData.dark]
                        delegate: RoundButton {
                            id: swatch
                            required property string modelData
                            required property int index
                            objectName: "swatch_" + swatch.modelData
                            width: 56
                            height: 32
                            Accessible.name: qsTr(colorRow.modelData.label) + " (" + qsTr(swatch.index === 0 ? "mine_setting_light" : "mine_setting_dark") + ")"
                            onClicked: {
                                colorDialog.key = swatch.modelData;
                                colorDialog.color = PrefGroups.readTheme[swatch.modelData];
                                colorDialog.open();
                            }
                            contentItem: Row {
                                spacing: AppTheme.spacingSmall
                                Icon {
                                    name: swatch.index === 0 ? "light_mode" : "dark_mode"
                                    color: AppTheme.onSurfaceVariant
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Rectangle {
                                    width: 20
                                    height: 20
                                    radius: 10
                                    color: PrefGroups.readTheme[swatch.modelData]
                                    border.color: AppTheme.outline
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                    }
                }
            }

            Header {
                title: qsTr("mine_read_control")
            }
            ChoiceRow {
                label: qsTr("pref_opencc_label")
                group: "readControl"
                key: "openCC"
                names: root.controller.openCCModes
                prefix: "pref_opencc_"
                boxWidth: 180
            }
            SettingRows {
                objectName: "row_lockTime"
                label: qsTr("mine_read_shutdown")
                ComboBox {
                    id: lockBox
                    objectName: "choice_lockTime"
                    width: Math.min(190, root.rowWidth / 2)
                    function textOf(minutes: int): string {
                        return minutes < 0 ? qsTr("mine_read_always") : minutes === 0 ? qsTr("mine_read_system") : minutes + " " + qsTr("mine_read_min");
                    }
                    model: root.controller.lockTimes
                    displayText: lockBox.textOf(root.controller.lockTimes[Math.max(0, lockBox.currentIndex)])
                    delegate: ItemDelegate {
                        required property int modelData
                        required property int index
                        width: lockBox.width
                        text: lockBox.textOf(modelData)
                        highlighted: lockBox.highlightedIndex === index
                    }
                    currentIndex: {
                        PrefGroups.readControl.lockTime;
                        return root.controller.lockTimeIndex();
                    }
                    onActivated: index => PrefGroups.readControl.lockTime = root.controller.lockTimes[index]
                }
            }
            SettingRows {
                objectName: "row_chapterMaxLen"
                label: qsTr("pref_read_other_chapterMaxLen")
                subtitle: String(PrefGroups.readControl.chapterMaxLen)
                Label {
                    visible: root.rowWidth > 520
                    text: "5000"
                    anchors.verticalCenter: parent.verticalCenter
                    color: AppTheme.onSurfaceVariant
                }
                Slider {
                    objectName: "slider_chapterMaxLen"
                    width: Math.min(180, root.rowWidth / 2 - 24)
                    from: 5000
                    to: 50000
                    stepSize: 5000
                    snapMode: Slider.SnapAlways
                    value: PrefGroups.readControl.chapterMaxLen
                    onMoved: root.controller.setChapterMaxLen(value)
                }
                Label {
                    visible: root.rowWidth > 520
                    text: "50000"
                    anchors.verticalCenter: parent.verticalCenter
                    color: AppTheme.onSurfaceVariant
                }
            }
            SwitchRow {
                group: "readLayout"
                key: "narrationButton"
                label: qsTr("pref_read_other_narration")
                subtitle: qsTr("pref_read_other_narrationTips")
            }
            SwitchRow {
                group: "readControl"
                key: "cover"
                label: qsTr("pref_read_other_cover")
            }
            SwitchRow {
                group: "readLayout"
                key: "highlightTalk"
                label: qsTr("pref_read_other_highlightTalk")
            }
            SwitchRow {
                group: "readControl"
                key: "tryWeb"
                label: qsTr("pref_read_other_tryWeb")
                subtitle: qsTr("pref_read_other_tryWebTips")
            }
            SwitchRow {
                group: "readControl"
                key: "overlap"
                label: qsTr("pref_read_other_overlap")
                subtitle: qsTr("pref_read_other_overlapTips")
                subtitleColor: AppTheme.error
            }
            SwitchRow {
                group: "readControl"
                key: "edgePanBack"
                label: qsTr("mine_read_edgePanBack")
            }
            SwitchRow {
                group: "readLayout"
                key: "disableMenu"
                label: qsTr("pref_read_other_disableMenu")
            }
            SwitchRow {
                group: "readControl"
                key: "volumeTurn"
                label: qsTr("mine_read_volumeTurn")
            }
            SettingRows {
                objectName: "row_slidePage"
                label: qsTr("pref_read_other_slide")
                TabBar {
                    objectName: "slidePage"
                    currentIndex: PrefGroups.readControl.slidePage === true ? 0 : 1
                    TabButton {
                        objectName: "slidePage_true"
                        width: implicitWidth
                        text: qsTr("pref_read_other_slidePage")
                        onClicked: PrefGroups.readControl.slidePage = true
                    }
                    TabButton {
                        objectName: "slidePage_false"
                        width: implicitWidth
                        text: qsTr("pref_read_other_slideChapter")
                        onClicked: PrefGroups.readControl.slidePage = false
                    }
                }
            }
            LinkRow {
                objectName: "row_tapArea"
                label: qsTr("pref_tapArea_label")
                onActivated: root.controller.openTapArea()
            }

            Header {
                visible: root.reader3rd
                title: qsTr("pref_read_layout_title")
            }
            ChoiceRow {
                visible: root.reader3rd
                label: qsTr("pref_read_flip_label")
                group: "readLayout"
                key: "flip"
                names: root.controller.flipModes
                prefix: "pref_read_flip_"
            }
            SwitchRow {
                visible: root.reader3rd
                group: "readLayout"
                key: "leftHandMode"
                label: qsTr("pref_read_layout_leftHandMode")
                subtitle: qsTr("pref_read_layout_leftHandTips")
            }
            SwitchRow {
                visible: root.reader3rd
                group: "readLayout"
                key: "splitChTitle"
                label: qsTr("pref_read_layout_splitChTitle")
                subtitle: qsTr("pref_read_layout_splitChTitleTips")
            }

            Header {
                title: qsTr("pref_read_status_title")
            }
            Repeater {
                model: ["statusHeadLeft", "statusHeadRight", "statusFootLeft", "statusFootRight"]
                delegate: ChoiceRow {
                    required property string modelData
                    label: qsTr("pref_read_status_" + modelData)
                    group: "readStatus"
                    key: modelData
                    names: root.controller.statusNames
                    prefix: "pref_read_status_"
                }
            }
            SwitchRow {
                group: "readStatus"
                key: "showBatteryValue"
                label: qsTr("pref_read_status_batteryValue")
            }
            SwitchRow {
                group: "readLayout"
                key: "cleanMode"
                label: qsTr("pref_read_layout_pureMode")
                subtitle: qsTr("pref_read_layout_pureModeTips")
            }
            SwitchRow {
                group: "readLayout"
                key: "cleanUseFullscreen"
                label: qsTr("pref_read_layout_pureFullscreen")
            }
            SwitchRow {
                group: "readLayout"
                key: "systemStatusBar"
                label: qsTr("pref_read_layout_systemStatusBar")
            }
            SwitchRow {
                group: "readLayout"
                key: "lingdongIsland"
                label: qsTr("pref_read_layout_lingdongIsland")
                subtitle: qsTr("common_experimentTips")
                subtitleColor: AppTheme.note
            }

            Repeater {
                model: [{
                        "header": "pref_read_layout_text",
                        "rows": [["fontSize", 6, 50], ["fontWeight", 0, 8], ["textIndent", 0, 10]]
                    }, {
                        "header": "pref_read_layout_spacing",
                        "rows": [["letterSpacing", 0, 10], ["lineSpacing", 0, 100], ["paragraphSpacing", 0, 100]]
                    }, {
                        "header": "pref_read_layout_column",
                        "rows": [["column", 0, 5, "pref_read_layout_columns"], ["columnSpacing", 0, 100]]
                    }, {
                        "header": "pref_read_layout_margin",
                        "rows": [["marginTop", 0, 200], ["marginBottom", 0, 200], ["marginLeft", 0, 200], ["marginRight", 0, 200]]
                    }, {
                        "header": "pref_read_layout_status",
                        "rows": [["statusTop", 0, 200], ["statusBottom", 0, 200]]
                    }]
                delegate: ColumnLayout {
                    id: section
                    required property var modelData
                    visible: !root.reader3rd
                    Layout.fillWidth: true
                    spacing: 0
                    Header {
                        title: qsTr(section.modelData.header)
                    }
                    Repeater {
                        model: section.modelData.rows
                        delegate: StepperRow {
                            required property var modelData
                            label: qsTr(modelData[3] ?? ("pref_read_layout_" + modelData[0]))
                            key: modelData[0]
                            from: modelData[1]
                            to: modelData[2]
                        }
                    }
                }
            }
            Item {
                implicitHeight: 100
            }
        }
    }
}
