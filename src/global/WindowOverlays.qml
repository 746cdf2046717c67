import QtQuick
import Reader.Global
import Reader.Shared
import Reader.ShelfOps

// What lies over every page of the window: the two-finger tap that opens read-aloud, the shelf
// operations' dialogs, the toast and progress mask, the focus ring and the dimming.
Item {
    TwoFingerTapDetector {
        onTapped: AppRoot.toSpeech()
    }

    // The dialogs the shelf operations ask for.
    ShelfDialogHost {}

    ToastOverlay {}

    FocusRing {}

    DimLayer {}
}
