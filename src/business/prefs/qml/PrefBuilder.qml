import QtQuick
import Reader.Prefs

// Shows what `builder` makes and makes it again whenever `prefKey` is written.
MultiPrefBuilder {
    id: root
    property string prefKey
    prefKeys: [root.prefKey]
}
