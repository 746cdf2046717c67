// The loaded blur is given its source from outside: a bound component cannot be made by a
// Loader under Qt 6.4, and an unbound one would reach the loader by id.
import QtQuick
import Qt5Compat.GraphicalEffects

// A blurred copy of `source`, made only while `active` (the blur needs shaders).
Loader {
    id: root

    property Item source: null

    sourceComponent: GaussianBlur {
        objectName: "coverBlur"
        radius: 12
        samples: 25
        deviation: 5
    }
    Binding {
        target: root.item
        property: "source"
        value: root.source
    }
}
