import QtQuick
import QtQuick.Controls
import Reader.Shared

// The list page's tips.
SourceDialog {
    id: root

    title: qsTr("common_prompt")
    contentItem: Label {
        text: qsTr("source_tips")
        wrapMode: Text.Wrap
        color: AppTheme.onSurface
    }
    footer: SourceOkFooter {
        dialog: root
    }
}
