import QtQuick
import QtQuick.Controls

// The read-only check box of a book row in selection mode.
CheckBox {
    enabled: false
}
