pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// What an import read, before it is stored: how many records, each one's name and URL or
// pattern, and a warning on the records that run scripts. OK stores them, Cancel (or Escape)
// drops them.
Dialog {
    id: root
    objectName: "importPreview"

    required property ImportPreview preview
    readonly property var summary: root.preview.summary
    readonly property var items: root.summary.items ?? []

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 560, 560)
    height: Math.min(implicitHeight, parent ? parent.height - 32 : 480)
    modal: true
    title: (root.summary.count ?? 0) + " \u00B7 " + qsTr(root.preview.titleKey)
    standardButtons: Dialog.Ok | Dialog.Cancel
    Overlay.modal: Scrim {
    }
    background: Rectangle {
        color: AppTheme.surface
        radius: 8
        border.color: AppTheme.outlineVariant
    }

    // Only OK stores; Cancel, Escape or a click outside drop what was read.
    onAboutToShow: root.result = Dialog.Rejected
    onAccepted: root.preview.confirm()
    onClosed: {
        if (root.result !== Dialog.Accepted)
            root.preview.cancel();
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacing
        IconNote {
            objectName: "importPreviewScripts"
            visible: root.summary.scripts === true
            Layout.fillWidth: true
            iconName: "warning_amber"
            text: "JavaScript"
            color: AppTheme.error
            font.bold: true
        }
        ListView {
            id: list
            objectName: "importPreviewList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Math.min(list.contentHeight, 360)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.items
            ScrollBar.vertical: ScrollBar {
            }
            delegate: ColumnLayout {
                id: entry
                required property var modelData
                width: list.width - 12
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: entry.modelData.name
                        elide: Text.ElideRight
                        color: AppTheme.onSurface
                    }
                    IconNote {
                        visible: entry.modelData.script === true
                        iconName: "warning_amber"
                        text: "JS"
                        color: AppTheme.error
                        font.pixelSize: AppTheme.fontSmall
                    }
                }
                Label {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 6
                    text: entry.modelData.detail
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.onSurfaceVariant
                }
            }
        }
        Label {
            visible: (root.summary.more ?? 0) > 0
            text: "+ " + (root.summary.more ?? 0) + " \u2026"
            color: AppTheme.onSurfaceVariant
        }
    }
}
