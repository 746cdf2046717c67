pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Sources

// What to detect (the sources never detected, the invalid ones, all), or ends a running detection.
SourceDialog {
    id: root

    required property SourceLogic controller

    objectName: "detectMenu"
    title: qsTr("source_debugging_dialog_title")
    contentItem: ColumnLayout {
        spacing: 6
        Label {
            Layout.fillWidth: true
            text: "\u3000\u3000" + qsTr("source_debugging_dialog_content")
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.fontSmall
            color: AppTheme.onSurfaceVariant
        }
        Repeater {
            model: [["source_debugging_dialog_undetected", 0], ["source_debugging_dialog_invalid", 1], ["source_debugging_dialog_all", 2]]
            delegate: Button {
                required property var modelData
                Layout.fillWidth: true
                flat: true
                text: qsTr(modelData[0])
                onClicked: {
                    root.close();
                    if (modelData[1] === 0)
                        root.controller.detectUnknown();
                    else if (modelData[1] === 1)
                        root.controller.detectInvalid();
                    else
                        root.controller.detectAll();
                }
            }
        }
        Button {
            Layout.fillWidth: true
            flat: true
            visible: root.controller.detecting
            text: qsTr("source_terminate")
            palette.buttonText: AppTheme.destructive
            onClicked: {
                root.close();
                root.controller.terminateDetection();
            }
        }
        Button {
            Layout.fillWidth: true
            flat: true
            text: qsTr("common_close")
            onClicked: root.close()
        }
    }
}
