import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Sources

// What an import holds (how many sources, their names, scripts, skipped elements) before it is stored.
SourceDialog {
    id: root

    required property ImportAsk request
    // Copied: the request goes once answered, while the dialog may still be closing.
    property int count: 0
    property var names: []
    property bool hasScripts: false
    property int skipped: 0

    objectName: "importConfirm"
    title: qsTr("common_prompt")
    contentItem: ColumnLayout {
        spacing: 6
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: AppTheme.onSurface
            text: AppTranslation.tr("source_importAsk", {
                    "m": root.count
                })
        }
        Label {
            Layout.fillWidth: true
            Layout.maximumHeight: 160
            clip: true
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.fontSmall
            color: AppTheme.onSurfaceVariant
            text: root.names.slice(0, 30).join("\n") + (root.names.length > 30 ? "\n\u2026" : "")
        }
        Label {
            objectName: "importScripts"
            visible: root.hasScripts
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: AppTheme.warningStrong
            text: "\u26A0 " + qsTr("source_importScripts")
        }
        Label {
            visible: root.skipped > 0
            color: AppTheme.onSurfaceVariant
            text: AppTranslation.tr("source_importSkipped", {
                    "n": root.skipped
                })
        }
    }
    footer: SourceConfirmFooter {
        dialog: root
        confirmName: "importStore"
    }
    Component.onCompleted: {
        root.count = root.request.count;
        root.names = root.request.names;
        root.hasScripts = root.request.hasScripts;
        root.skipped = root.request.skipped;
    }
    onAccepted: {
        if (root.request)
            root.request.store(true);
    }
}
