pragma ComponentBehavior: Bound
import QtQuick
import Reader.Shared

// Draws the dialogs the app asks for, over the whole window: services' requests in their kinds'
// files, remote notices in AppDialog.qml.
Item {
    id: root

    anchors.fill: parent

    // Compiled at the first request of each file: most starts show no dialog.
    property var components: ({})

    function componentOf(file: url): Component {
        const key = String(file);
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
                    "logic": logic
                });
            shown.closed.connect(() => shown.destroy());
            shown.open();
        }
        function onRequestShown(request: DialogRequest, file: url) {
            const component = root.componentOf(file);
            if (component.status !== Component.Ready) {
                console.warn(file, component.errorString());
                AppDialogs.hidden(request.dialogId, request);
                return;
            }
            const id = request.dialogId;
            const shown = component.createObject(root, {
                    "request": request
                });
            shown.closed.connect(() => {
                    AppDialogs.hidden(id, request);
                    shown.destroy();
                });
            shown.open();
        }
    }
}
