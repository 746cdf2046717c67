pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared

// Draws the dialogs the app asks for, over the whole window: services' requests in their kinds'
// files, remote notices in AppDialog.qml.
Item {
    id: root

    anchors.fill: parent

    // Compiled at the first request of each file: most starts show no dialog.
    property var components: ({})

    function componentOf(file: url): Component {
        const key = file.toString();
        if (!root.components[key])
            root.components[key] = Qt.createComponent(file);
        return root.components[key];
    }

    // Dialogs asked for before this view was made show now.
    Component.onCompleted: AppDialogs.attach()

    Connections {
        target: AppDialogs
        function onRequested(logic: AppDialogLogic) {
            const shown = root.componentOf("AppDialog.qml").createObject(root, {
                logic: logic
            });
            shown.closed.connect(() => shown.destroy());
            shown.open();
        }
        function onRequestShown(request: DialogRequest, file: url) {
            const component = root.componentOf(file);
            const shown = component.status === Component.Ready ? component.createObject(root, {
                request: request
            }) as Popup : null;
            if (!shown) {
                console.warn(file, component.errorString());
                AppDialogs.hidden(request.dialogId, request);
                return;
            }
            const id = request.dialogId;
            shown.closed.connect(() => {
                AppDialogs.hidden(id, shown.request);
                shown.destroy();
            });
            shown.open();
        }
    }
}
