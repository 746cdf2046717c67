pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Read3rdPanels

// The full editor of the basic layout preferences: white rows straight over the dimmed page.
// A click beside the controls closes every panel.
Item {
    id: root
    // White over the dimmed page in either look.
    Material.theme: Material.Dark

    required property ReaderPanelsLogic panels
    signal closed

    implicitWidth: 760
    implicitHeight: 640

    function closeAll() {
        root.panels.home();
        root.closed();
    }

    MouseArea {
        objectName: "outside"
        anchors.fill: parent
        onClicked: root.closeAll()
    }

    // The title strip has room of its own above the rows.
    RowLayout {
        id: strip
        objectName: "strip"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 720)
        height: 48
        Label {
            objectName: "layoutTitle"
            text: qsTr("pref_read_layout_label")
            color: "white"
            font.pixelSize: AppTheme.fontSubtitle
            font.bold: true
            Layout.fillWidth: true
        }
        ToolButton {
            objectName: "layoutClose"
            contentItem: Icon {
                name: "close"
                color: "white"
            }
            Accessible.name: qsTr("common_close")
            palette.buttonText: "white"
            onClicked: root.closeAll()
        }
    }

    ScrollView {
        id: scroll
        anchors.top: strip.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 720)
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroll.availableWidth
            spacing: AppTheme.spacingSmall

            Item {
                Layout.preferredHeight: 16
            }
            Repeater {
                model: [{
                        "kind": "heading",
                        "text": "pref_read_layout_text"
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_fontSize",
                        "key": "fontSize",
                        "from": 6,
                        "to": 50,
                        "listen": true
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_fontWeight",
                        "key": "fontWeight",
                        "from": 0,
                        "to": 8,
                        "listen": false
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_textIndent",
                        "key": "textIndent",
                        "from": 0,
                        "to": 10,
                        "listen": false
                    }, {
                        "kind": "heading",
                        "text": "pref_read_layout_spacing"
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_letterSpacing",
                        "key": "letterSpacing",
                        "from": 0,
                        "to": 10,
                        "listen": true
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_lineSpacing",
                        "key": "lineSpacing",
                        "from": 0,
                        "to": 100,
                        "listen": true
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_titleSpacing",
                        "key": "titleSpacing",
                        "from": 0,
                        "to": 100,
                        "listen": true
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_paragraphSpacing",
                        "key": "paragraphSpacing",
                        "from": 0,
                        "to": 100,
                        "listen": true
                    }, {
                        "kind": "heading",
                        "text": "pref_read_layout_column"
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_columns",
                        "key": "column",
                        "from": 0,
                        "to": 5,
                        "listen": false
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_columnSpacing",
                        "key": "columnSpacing",
                        "from": 0,
                        "to": 100,
                        "listen": true
                    }, {
                        "kind": "heading",
                        "text": "pref_read_layout_margin"
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_marginTop",
                        "key": "marginTop",
                        "from": 0,
                        "to": 200,
                        "listen": true
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_marginBottom",
                        "key": "marginBottom",
                        "from": 0,
                        "to": 200,
                        "listen": true
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_marginLeft",
                        "key": "marginLeft",
                        "from": 0,
                        "to": 200,
                        "listen": true
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_marginRight",
                        "key": "marginRight",
                        "from": 0,
                        "to": 200,
                        "listen": true
                    }, {
                        "kind": "heading",
                        "text": "pref_read_layout_status"
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_statusTop",
                        "key": "statusTop",
                        "from": 0,
                        "to": 200,
                        "listen": true
                    }, {
                        "kind": "slider",
                        "text": "pref_read_layout_statusBottom",
                        "key": "statusBottom",
                        "from": 0,
                        "to": 200,
                        "listen": true
                    }]
                delegate: ColumnLayout {
                    id: row
                    required property var modelData
                    readonly property bool heading: row.modelData.kind === "heading"
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingSmall
                    Rectangle {
                        visible: row.heading
                        Layout.fillWidth: true
                        Layout.preferredHeight: 1
                        color: AppTheme.overlayLine
                    }
                    Label {
                        visible: row.heading
                        text: qsTr(row.modelData.text)
                        color: "white"
                        font.bold: true
                        Layout.topMargin: AppTheme.spacing
                    }
                    SlideStepper {
                        visible: !row.heading
                        objectName: "step_" + (row.modelData.key ?? "")
                        Layout.fillWidth: true
                        title: qsTr(row.modelData.text)
                        from: row.modelData.from ?? 0
                        to: row.modelData.to ?? 0
                        value: row.heading ? 0 : root.panels.layoutPrefs[row.modelData.key]
                        listenKey: row.modelData.listen ? row.modelData.key : ""
                        onReported: v => {
                            if (!row.heading)
                                root.panels.layoutPrefs[row.modelData.key] = v;
                        }
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: AppTheme.overlayLine
            }
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        text: qsTr("pref_read_layout_pureMode")
                        color: "white"
                    }
                    Label {
                        text: qsTr("pref_read_layout_pureModeTips")
                        color: AppTheme.overlayText
                        font.pixelSize: AppTheme.fontSmall
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                Switch {
                    objectName: "cleanMode"
                    checked: root.panels.layoutPrefs["cleanMode"]
                    onToggled: root.panels.layoutPrefs["cleanMode"] = checked
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: AppTheme.overlayLine
            }
            RowLayout {
                objectName: "presets"
                Layout.fillWidth: true
                spacing: AppTheme.spacing
                Repeater {
                    model: ["compact", "regular", "plus", "ultra"]
                    delegate: Button {
                        id: preset
                        required property string modelData
                        objectName: "preset_" + preset.modelData
                        Layout.fillWidth: true
                        text: qsTr("pref_read_layout_" + preset.modelData)
                        flat: true
                        palette.buttonText: "white"
                        background: Rectangle {
                            radius: 6
                            color: "transparent"
                            border.color: "white"
                        }
                        onClicked: root.panels.layoutPreset(preset.modelData)
                    }
                }
            }
            Item {
                Layout.preferredHeight: 40
            }
        }
    }
}
