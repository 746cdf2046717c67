pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared
import Reader.Read3rdPanels
import Reader.Rules

// The left panel: chapters, bookmarks, a full-text search of the stored chapter texts and the
// replace rules, those at work on the book first.
Rectangle {
    id: root
    Material.theme: root.colors.dark ? Material.Dark : Material.Light
    Material.accent: root.colors.primary

    required property ReaderPanelsLogic panels
    // The colour roles by name; a `var`, so roles are looked up at run time.
    readonly property var colors: root.panels.colors
    signal closed

    implicitWidth: 380
    implicitHeight: 800
    color: root.colors.secondaryContainer

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "tocTabs"
            Layout.fillWidth: true
            currentIndex: root.panels.tocTabIndex
            background: Rectangle {
                color: "transparent"
            }
            Repeater {
                model: ["read_chapters", "read_bookmarks", "read_toc_search", "mine_main_replaceRule"]
                delegate: TabButton {
                    id: tab
                    required property string modelData
                    required property int index
                    text: qsTr(tab.modelData)
                    font.pixelSize: AppTheme.fontBody
                    font.bold: tabs.currentIndex === tab.index
                    // Tabs keep their labels whole; the bar flicks when they overflow.
                    width: Math.max(tab.implicitWidth + 8, root.width / 4)
                    onClicked: root.panels.tocTabIndex = tab.index
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: root.panels.tocTabIndex

            TocWidget {
                objectName: "tocWidget"
                logic: root.panels.toc
                backgroundColor: root.color
            }

            ColumnLayout {
                objectName: "bookmarkTab"
                spacing: AppTheme.spacingSmall
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingLarge
                    Layout.rightMargin: AppTheme.spacing
                    Label {
                        objectName: "bookmarkTotal"
                        text: qsTr("read_toc_total").replace("@total", root.panels.bookmarks ? root.panels.bookmarks.total : 0)
                        color: root.colors.onSurface
                        Layout.fillWidth: true
                    }
                    Button {
                        flat: true
                        font.pixelSize: AppTheme.fontSmall
                        text: root.panels.bookmarks && !root.panels.bookmarks.isPositive ? qsTr("read_toc_positive") : qsTr("read_toc_reversed")
                        onClicked: root.panels.bookmarks.toggleOrder()
                    }
                }
                RTextField {
                    objectName: "bookmarkFilter"
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingMedium
                    Layout.rightMargin: AppTheme.spacingMedium
                    Layout.preferredHeight: 40
                    text: root.panels.bookmarks ? root.panels.bookmarks.filterText : ""
                    onEdited: value => root.panels.bookmarks.filterText = value
                    onCleared: root.panels.bookmarks.filterText = ""
                }
                ListView {
                    id: marks
                    objectName: "bookmarkList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: root.panels.bookmarks ? root.panels.bookmarks.bookmarks : null
                    ScrollBar.vertical: ScrollBar {
                        width: 12
                        interactive: true
                    }
                    delegate: ItemDelegate {
                        id: mark
                        required property string bookmarkId
                        required property string chapterName
                        required property string ago
                        required property string markText
                        width: marks.width
                        onClicked: root.panels.bookmarks.toBookmark(mark.bookmarkId)
                        contentItem: ColumnLayout {
                            spacing: 2
                            RowLayout {
                                Label {
                                    text: mark.chapterName
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                    color: root.colors.onSurface
                                }
                                Label {
                                    text: mark.ago
                                    color: root.colors.onSurfaceVariant
                                    font.pixelSize: AppTheme.fontSmall
                                }
                            }
                            RowLayout {
                                spacing: AppTheme.spacingSmall
                                Icon {
                                    Layout.alignment: Qt.AlignTop
                                    name: "bookmark_border"
                                    font.pixelSize: AppTheme.iconSmall
                                    color: root.colors.onSurfaceVariant
                                }
                                Label {
                                    text: mark.markText
                                    maximumLineCount: 4
                                    wrapMode: Text.Wrap
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                    color: root.colors.onSurfaceVariant
                                    font.pixelSize: AppTheme.fontSmall
                                }
                            }
                        }
                        Button {
                            objectName: "removeBookmark"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: mark.hovered
                            text: qsTr("common_delete")
                            palette.buttonText: "red"
                            flat: true
                            onClicked: root.panels.bookmarks.remove(mark.bookmarkId)
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "searchTab"
                spacing: AppTheme.spacingSmall
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingLarge
                    Layout.rightMargin: AppTheme.spacing
                    Label {
                        objectName: "searchTotal"
                        text: qsTr("read_toc_total").replace("@total", root.panels.fts ? root.panels.fts.total : 0)
                        color: root.colors.onSurface
                        Layout.fillWidth: true
                    }
                    Button {
                        flat: true
                        font.pixelSize: AppTheme.fontSmall
                        text: root.panels.fts && !root.panels.fts.isPositive ? qsTr("read_toc_positive") : qsTr("read_toc_reversed")
                        onClicked: root.panels.fts.toggleOrder()
                    }
                }
                RTextField {
                    objectName: "searchField"
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingMedium
                    Layout.rightMargin: AppTheme.spacingMedium
                    Layout.preferredHeight: 40
                    text: root.panels.fts ? root.panels.fts.keyword : ""
                    onEdited: value => root.panels.fts.keyword = value
                    onCleared: root.panels.fts.keyword = ""
                }
                ListView {
                    id: hits
                    objectName: "searchList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: root.panels.fts ? root.panels.fts.results : null
                    ScrollBar.vertical: ScrollBar {
                        width: 12
                        interactive: true
                    }
                    delegate: ItemDelegate {
                        id: hit
                        required property string title
                        required property string hitText
                        required property int index
                        width: hits.width
                        onClicked: root.panels.fts.toFts(hit.index)
                        contentItem: ColumnLayout {
                            spacing: 2
                            Label {
                                text: hit.title
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                                color: root.colors.onSurface
                            }
                            HighlightText {
                                source: hit.hitText
                                words: root.panels.fts && root.panels.fts.keyword !== "" ? [root.panels.fts.keyword] : []
                                maximumLineCount: 4
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                                font.pixelSize: AppTheme.fontSmall
                            }
                        }
                    }
                }
            }

            // The rule list of the rules page without its way back; the editor opens over the reader.
            Loader {
                id: rulesLoader
                objectName: "replaceRuleTab"
                function load() {
                    if (root.panels.replaceRules !== null && rulesLoader.status === Loader.Null)
                        rulesLoader.setSource("qrc:/qt/qml/Reader/Rules/ReplaceRulePage.qml", {
                                "controller": root.panels.replaceRules,
                                "compact": true
                            });
                }
                Component.onCompleted: rulesLoader.load()
                Connections {
                    target: root.panels
                    function onReaderChanged() {
                        rulesLoader.load();
                    }
                }
            }
        }
    }
}
