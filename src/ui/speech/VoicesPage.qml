pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Router
import Reader.Shared
import Reader.Speech

// The voices page: one tab per engine kind, the locale or model shown, and its voices as tiles;
// a click on a tile makes that voice the main read-aloud voice (marked at once).
Page {
    id: root
    objectName: "voicesPage"

    required property VoicesLogic controller
    property string routeName: ""
    property int routeId: 0

    background: Rectangle {
        color: AppTheme.background
    }

    header: ToolBar {
        Material.background: AppTheme.appBarColor
        Material.foreground: AppTheme.onSurface
        RowLayout {
            anchors.fill: parent
            ToolButton {
                contentItem: Icon {
                    name: "arrow_back"
                    font.pixelSize: AppTheme.icon
                }
                font.pixelSize: AppTheme.fontTitle
                Accessible.name: qsTr("semantic_back")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: Router.pop(undefined)
            }
            TabBar {
                objectName: "voiceTabs"
                // Centred; on a narrow window it narrows and scrolls instead of covering the back button.
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.maximumWidth: contentWidth
                clip: true
                currentIndex: root.controller.tab
                // Each tab draws its own mark: the bar's sliding one lags behind a resize.
                Material.accent: "transparent"
                background: Item {
                }
                Repeater {
                    model: root.controller.tabKeys
                    delegate: TabButton {
                        id: tab
                        required property string modelData
                        required property int index
                        text: qsTr(tab.modelData)
                        // Narrow windows: tighter tabs, so that every one stays in view.
                        width: root.width < 600 ? tab.implicitWidth : Math.max(tab.implicitWidth + 16, 88)
                        padding: root.width < 600 ? 6 : 12
                        font.bold: root.controller.tab === tab.index
                        Material.accent: AppTheme.accent
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 2
                            color: AppTheme.accent
                            visible: root.controller.tab === tab.index
                        }
                        onClicked: root.controller.tabTo(tab.index)
                    }
                }
            }
            Item {
                Layout.preferredWidth: root.width < 600 ? 0 : 48
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingMedium
        spacing: AppTheme.spacing

        HttpVoicesHeader {
            visible: root.controller.kind === "http"
            Layout.fillWidth: true
            controller: root.controller
        }
        AzureHeaderRow {
            visible: root.controller.kind === "azure"
            Layout.fillWidth: true
            controller: root.controller
        }
        OnnxHeaderRow {
            id: onnxHeader
            visible: root.controller.kind === "onnx"
            Layout.fillWidth: true
            controller: root.controller
        }

        RowLayout {
            visible: root.controller.kind !== "http" && root.controller.locales.length > 0 && grid.count > 0
            Layout.fillWidth: true
            Label {
                text: qsTr(root.controller.localeLabelKey) + ":"
                color: AppTheme.onSurface
            }
            ComboBox {
                objectName: "voiceLocale"
                Layout.preferredWidth: 220
                model: root.controller.locales
                currentIndex: root.controller.localeIndex
                onActivated: index => root.controller.changeLocale(index)
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "onnxDeleteModel"
                visible: root.controller.kind === "onnx"
                flat: true
                text: qsTr("common_delete")
                onClicked: onnxDelete.ask(root.controller.locales[root.controller.localeIndex] ?? "")
            }
        }

        // Nothing to show: on-device, how to get a model; the cloud kind, its settings form.
        OnnxEmptyView {
            visible: root.controller.kind === "onnx" && !root.controller.busy && grid.count === 0
            Layout.fillWidth: true
            controller: root.controller
            onImportRequested: onnxHeader.pickModels()
        }
        Loader {
            id: inlineForm
            objectName: "inlineProviderForm"
            readonly property bool shown: root.controller.kind === "azure" && !root.controller.busy && grid.count === 0
            function place(): void {
                if (inlineForm.shown)
                    inlineForm.setSource(Qt.resolvedUrl("ProviderEditForm.qml"), {
                            "form": root.controller.providerForm(),
                            "cancelVisible": false
                        });
                else
                    inlineForm.source = "";
            }
            visible: inlineForm.shown
            Layout.fillWidth: true
            Layout.maximumHeight: root.height / 2
            onShownChanged: inlineForm.place()
            Component.onCompleted: inlineForm.place()
        }
        Connections {
            target: inlineForm.item
            ignoreUnknownSignals: true
            function onCommitted(): void {
                root.controller.save();
            }
        }

        GridView {
            id: grid
            objectName: "voiceGrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.controller.voices
            readonly property int columns: Math.max(2, Math.floor(width / 240))
            cellWidth: width / columns
            cellHeight: 64
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
            }

            delegate: Item {
                id: tile
                required property int index
                required property string name
                required property bool chosen
                required property bool preparing
                required property bool playing
                required property string orderText
                required property string orderColor
                required property bool deletable
                width: grid.cellWidth
                height: grid.cellHeight
                ItemDelegate {
                    objectName: "voiceTile" + tile.index
                    anchors.fill: parent
                    anchors.margins: AppTheme.spacingSmall
                    rightPadding: AppTheme.spacingSmall
                    background: Rectangle {
                        radius: 8
                        color: tile.chosen ? AppTheme.secondaryContainer : AppTheme.surfaceVariant
                        border.color: parent.activeFocus ? AppTheme.primary : "transparent"
                    }
                    contentItem: RowLayout {
                        spacing: AppTheme.spacingSmall
                        Label {
                            Layout.fillWidth: true
                            text: tile.name
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            color: tile.chosen ? AppTheme.onSecondaryContainer : AppTheme.onSurfaceVariant
                        }
                        Icon {
                            visible: tile.chosen
                            name: "check"
                            font.pixelSize: AppTheme.iconSmall
                            color: AppTheme.onSecondaryContainer
                        }
                        // Listen: pauses read-aloud, then starts or stops this voice's trial.
                        ToolButton {
                            objectName: "voiceListen" + tile.index
                            visible: !root.controller.editMode
                            implicitWidth: 36
                            implicitHeight: 36
                            padding: 0
                            Accessible.name: qsTr(tile.playing ? "tts_pause" : "tts_play")
                            ToolTip.visible: hovered
                            ToolTip.text: Accessible.name
                            onClicked: root.controller.listen(tile.index)
                            contentItem: Item {
                                PlayGlyph {
                                    anchors.centerIn: parent
                                    width: 16
                                    height: 16
                                    playing: tile.preparing || tile.playing
                                    color: AppTheme.secondary
                                }
                                BusyIndicator {
                                    anchors.centerIn: parent
                                    width: 30
                                    height: 30
                                    padding: 0
                                    visible: tile.preparing
                                    running: visible
                                }
                                // The time the trial took to make the sample.
                                Label {
                                    objectName: "voiceOrder" + tile.index
                                    visible: tile.orderText !== ""
                                    anchors.left: parent.left
                                    anchors.bottom: parent.bottom
                                    anchors.bottomMargin: 2
                                    text: qsTr(tile.orderText)
                                    font.pixelSize: AppTheme.fontMicro
                                    color: tile.orderColor === "green" ? AppTheme.levelGood : tile.orderColor === "orange" ? AppTheme.levelFair : AppTheme.levelPoor
                                }
                            }
                        }
                        ToolButton {
                            objectName: "voiceDelete" + tile.index
                            visible: root.controller.editMode && tile.deletable
                            implicitWidth: 36
                            implicitHeight: 36
                            padding: 0
                            Accessible.name: qsTr("common_delete")
                            ToolTip.visible: hovered
                            ToolTip.text: Accessible.name
                            onClicked: root.controller.removeVoice(tile.index)
                            contentItem: Item {
                                BinGlyph {
                                    anchors.centerIn: parent
                                    width: 20
                                    height: 20
                                    color: AppTheme.secondary
                                }
                            }
                        }
                    }
                    onClicked: root.controller.chooseVoice(tile.index)
                }
            }

            // Brings a row to the middle of the view in 250 ms.
            NumberAnimation {
                id: scrollTo
                target: grid
                property: "contentY"
                duration: 250
                easing.type: Easing.Linear
            }
            function scrollToRow(row: int): void {
                const from = grid.contentY;
                grid.positionViewAtIndex(row, GridView.Center);
                const to = grid.contentY;
                grid.contentY = from;
                scrollTo.stop();
                scrollTo.from = from;
                scrollTo.to = to;
                scrollTo.start();
            }
            // After the model reset that came with the request has been laid out.
            Timer {
                id: scrollLater
                property int row: 0
                interval: 0
                onTriggered: grid.scrollToRow(scrollLater.row)
            }
            Connections {
                target: root.controller
                function onScrollToRow(row: int): void {
                    scrollLater.row = row;
                    scrollLater.restart();
                }
            }
        }

        OnnxDeleteDialog {
            id: onnxDelete
            controller: root.controller
        }

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            visible: root.controller.busy && grid.count === 0
            running: visible
        }
    }
}
