import QtQuick
import QtQuick.Controls
import Reader.Shared
import Reader.Sources

// What a detection run found.
SourceDialog {
    id: root

    required property DetectResultNote request
    // Copied: the request goes once answered, while the dialog may still be closing.
    property string text: ""

    objectName: "detectResult"
    title: qsTr("common_prompt")
    contentItem: Label {
        text: root.text
        wrapMode: Text.Wrap
        color: AppTheme.onSurface
    }
    footer: SourceOkFooter {
        dialog: root
    }
    Component.onCompleted: root.text = root.request.text
    onAccepted: {
        if (root.request)
            root.request.acknowledge();
    }
}
