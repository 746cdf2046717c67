// The loaded blur reaches the loader by id: bound components fail inside Loaders under Qt 6.4.
// qmllint disable unqualified
import QtQuick
import Qt5Compat.GraphicalEffects

// A blurred copy of `source`, made only while `active` (the blur needs shaders).
Loader {
    id: root

    property Item source: null

    sourceComponent: GaussianBlur {
        objectName: "coverBlur"
        source: root.source
        radius: 12
        samples: 25
        deviation: 5
    }
}
