pragma ComponentBehavior: Bound
import QtQuick
import Reader.Shared

// Draws the remote dialogs the app asks for, over the whole window.
Item {
    id: root

    anchors.fill: parent

    // Compiled at the first request: most starts show no dialog.
    property Component dialog: null

    Connections {
        target: AppDialogs
        function onRequested(logic: AppDialogLogic) {
            if (!root.dialog)
                root.dialog = Qt.createComponent("AppDialog.qml");
            const shown = root.dialog.createObject(root, {
                logic: logic
            });
            shown.closed.connect(() => shown.destroy());
            shown.open();
        }
    }
}
