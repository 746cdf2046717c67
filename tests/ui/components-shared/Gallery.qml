import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared

// Every shared widget on one page, for the grabs under the virtual display.
ApplicationWindow {
    id: w

    required property BookItem book
    required property BookItem plainBook
    required property FilterModel filters
    required property SiteFormLogic site

    width: 1280
    height: 800
    visible: true
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.accent: AppTheme.accent
    Material.primary: AppTheme.primary
    color: AppTheme.background

    RowLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 12

        TocWidget {
            objectName: "galleryToc"
            tag: "gallery_toc"
            Layout.preferredWidth: 300
            Layout.fillHeight: true
        }

        ColumnLayout {
            Layout.preferredWidth: 420
            Layout.fillHeight: true
            spacing: 8
            BookRow {
                book: w.book
                Layout.fillWidth: true
                showSourceStatus: true
            }
            BookRow {
                book: w.plainBook
                Layout.fillWidth: true
                online: true
                isEdit: true
                isSelected: true
            }
            RowLayout {
                spacing: 12
                BookTile {
                    book: w.book
                    isEdit: true
                    isSelected: true
                }
                BookTile {
                    book: w.plainBook
                    showOrigin: true
                }
                ColumnLayout {
                    RowLayout {
                        TextIcon {
                            text: "Site"
                        }
                        TextIcon {
                            text: "搜索"
                            size: 40
                        }
                        TagWidget {
                            text: "origin"
                            icon: "public"
                        }
                        TagWidget {
                            text: "已完结"
                            color: "#43A047"
                        }
                    }
                    NumberStepper {
                        value: 12
                        to: 20
                    }
                    RowLayout {
                        RadioTextButton {
                            text: qsTr("common_pin")
                            value: 1
                            groupValue: 1
                        }
                        RadioTextButton {
                            text: qsTr("common_unpin")
                            value: 2
                            groupValue: 1
                        }
                    }
                    HotKeyPicker {
                        objectName: "galleryHotKey"
                    }
                }
            }
            RTextField {
                Layout.fillWidth: true
                showDefaultPrefix: true
                text: "https://www.example.com"
            }
            HighlightText {
                Layout.fillWidth: true
                source: "The road went on and on; the Road ran down from the door where it began."
                words: ["road"]
            }
            Rectangle {
                color: "#303030"
                Layout.fillWidth: true
                implicitHeight: 40
                SlideStepper {
                    anchors.fill: parent
                    anchors.margins: 4
                    title: qsTr("mine_read_font_size")
                    value: 18
                    from: 10
                    to: 40
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8
            ColorPicker {
                Layout.fillWidth: true
                Layout.preferredHeight: 200
                color: "#3F51B5"
            }
            FilterPanel {
                model: w.filters
                Layout.fillWidth: true
                Layout.preferredHeight: 190
            }
            SiteEditForm {
                form: w.site
                showPin: true
                Layout.fillWidth: true
                Layout.preferredHeight: 230
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                TapAreaWidget {
                    anchors.fill: parent
                }
                SlidePanel {
                    shown: true
                    content: Rectangle {
                        implicitHeight: 36
                        color: AppTheme.primaryContainer
                        Label {
                            anchors.centerIn: parent
                            text: "SlidePanel"
                            color: AppTheme.onPrimaryContainer
                        }
                    }
                }
            }
        }
    }
}
