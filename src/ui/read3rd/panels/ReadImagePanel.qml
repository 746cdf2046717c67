pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared
import QtQuick.Layouts
import Reader.Read3rdPanels

// Chooses the background image of one image attribute from the image folder; imports and
// deletes images there.
Item {
    id: root

    required property ReaderPanelsLogic panels
    // The colour roles by name; a `var`, so roles are looked up at run time.
    readonly property var colors: root.panels.colors
    signal closed

    implicitWidth: 900
    implicitHeight: 480

    FilePicker {
        id: importDialog
        objectName: "backdropPicker"
        mode: FilePicker.OpenFiles
        nameFilters: ["Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"]
        onPicked: urls => root.panels.addImages(urls)
    }

    Dialog {
        id: removeDialog
        objectName: "removeImageDialog"
        property string name: ""
        anchors.centerIn: Overlay.overlay
        modal: true
        Overlay.modal: Scrim {
        }
        title: qsTr("common_confirm")
        background: Rectangle {
            color: root.colors.surface
            radius: 8
            border.color: root.colors.outlineVariant
        }
        Label {
            text: qsTr("pref_personalise_backdrop_delete")
            color: root.colors.onSurface
        }
        footer: RowLayout {
            spacing: AppTheme.spacing
            Item {
                Layout.fillWidth: true
            }
            Button {
                text: qsTr("common_cancel")
                flat: true
                palette.buttonText: AppTheme.withAlpha(root.colors.secondary, 0.3)
                onClicked: removeDialog.reject()
            }
            Button {
                objectName: "confirmRemove"
                Layout.rightMargin: AppTheme.spacingLarge
                text: qsTr("common_confirmDelete")
                flat: true
                onClicked: removeDialog.accept()
            }
        }
        onAccepted: root.panels.removeImage(removeDialog.name)
    }

    PanelCard {
        colors: root.panels.colors
        anchors.fill: parent
        maxWidth: 900
        title: qsTr("theme_attr_" + root.panels.attribute)
        contentHeight: root.height - 72
        onBackClicked: root.panels.back()
        actions: Button {
            objectName: "importImages"
            flat: true
            text: qsTr("common_import")
            onClicked: importDialog.open()
        }

        ColumnLayout {
            objectName: "emptyView"
            anchors.centerIn: parent
            visible: root.panels.images.count === 0
            spacing: AppTheme.spacingLarge
            Label {
                text: qsTr("common_emptyCan")
                color: root.colors.onSurfaceVariant
                Layout.alignment: Qt.AlignHCenter
            }
            Button {
                text: qsTr("pref_personalise_backdrop_import")
                contentItem: IconText {
                    iconName: "file_download"
                }
                flat: true
                Layout.alignment: Qt.AlignHCenter
                onClicked: importDialog.open()
            }
        }

        GridView {
            id: grid
            objectName: "imageGrid"
            anchors.fill: parent
            anchors.margins: AppTheme.spacingLarge
            visible: root.panels.images.count > 0 && root.panels.imageAimed
            clip: true
            readonly property int columns: root.panels.imageColumns(grid.width + 32)
            cellWidth: grid.width / grid.columns
            cellHeight: (grid.cellWidth - 16) / 0.618 + 16
            model: root.panels.images
            ScrollBar.vertical: ScrollBar {
            }
            delegate: Item {
                id: cell
                required property string name
                required property string url
                required property bool current
                width: grid.cellWidth
                height: grid.cellHeight
                Rectangle {
                    objectName: "imageTile"
                    anchors.fill: parent
                    anchors.rightMargin: AppTheme.spacingLarge
                    anchors.bottomMargin: AppTheme.spacingLarge
                    radius: 5
                    clip: true
                    color: root.colors.surfaceVariant
                    Image {
                        anchors.fill: parent
                        source: cell.url
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        sourceSize.width: 240
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.panels.pickImage(cell.name)
                    }
                    RoundButton {
                        visible: cell.current
                        anchors.top: parent.top
                        anchors.left: parent.left
                        anchors.margins: AppTheme.spacingSmall
                        width: 28
                        height: 28
                        contentItem: Icon {
                            name: "check"
                            font.pixelSize: AppTheme.iconMedium
                        }
                        Accessible.name: qsTr("source_selected")
                    }
                    RoundButton {
                        objectName: "removeImage"
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: AppTheme.spacingSmall
                        width: 28
                        height: 28
                        contentItem: Icon {
                            name: "close"
                            font.pixelSize: AppTheme.iconMedium
                        }
                        Accessible.name: qsTr("common_delete")
                        onClicked: {
                            removeDialog.name = cell.name;
                            removeDialog.open();
                        }
                    }
                }
            }
        }
    }
}
