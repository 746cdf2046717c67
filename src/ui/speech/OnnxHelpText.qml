pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Speech

// What on-device voices are, their warning, and where to download models.
ColumnLayout {
    id: root

    required property VoicesLogic controller

    spacing: AppTheme.spacing

    Label {
        Layout.fillWidth: true
        text: qsTr("tts_onnxHelp")
        wrapMode: Text.Wrap
        color: AppTheme.onSurface
    }
    Label {
        objectName: "onnxWarning"
        Layout.fillWidth: true
        text: qsTr("tts_onnxWarning")
        wrapMode: Text.Wrap
        color: AppTheme.error
    }
    Label {
        objectName: "onnxDownLink"
        Layout.fillWidth: true
        wrapMode: Text.WrapAnywhere
        textFormat: Text.StyledText
        color: AppTheme.onSurface
        linkColor: AppTheme.link
        text: qsTr("common_downLink") + ": <a href=\"download\">" + root.controller.onnxDownloadUrl + "</a>"
        onLinkActivated: root.controller.launchUrl()
        HoverHandler {
            cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }
}
