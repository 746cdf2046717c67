pragma ComponentBehavior: Bound
import QtQuick
import Reader.Shared

// Draws the remote dialogs the app asks for, over the whole window.
Item {
    id: root

    anchors.fill: parent

    Component {
        id: dialog
        AppDialog {}
    }
    Connections {
        target: AppDialogs
        function onRequested(logic: AppDialogLogic) {
            const shown = dialog.createObject(root, { logic: logic });
            shown.closed.connect(() => shown.destroy());
            shown.open();
        }
    }
}
