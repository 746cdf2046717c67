import QtQuick
import Reader.Prefs

// Shows what `builder` makes and makes it again whenever one of `prefKeys` is written.
Loader {
    id: root
    property var prefKeys: []
    property Component builder

    sourceComponent: root.builder

    readonly property PrefWatcher watcher: PrefWatcher {
        prefKeys: root.prefKeys
        onWritten: {
            root.sourceComponent = null;
            root.sourceComponent = root.builder;
        }
    }
}
