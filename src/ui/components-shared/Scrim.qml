import QtQuick
import Reader.Shared

// The wash behind a modal popup (its `Overlay.modal`): dark in both themes, where the style's
// own wash lightens a dark window.
Rectangle {
    color: AppTheme.modalScrim
    Behavior on opacity  {
        NumberAnimation {
            duration: 150
        }
    }
}
