import QtQuick
import Reader.Global
import Reader.Shared
import Reader.Speech

// What lies over every page of the window: the two-finger tap that opens read-aloud, the floating
// read-aloud control, the app's dialogs, the toast and progress mask, the focus ring
// and the dimming.
Item {
    id: overlaysRoot

    TwoFingerTapDetector {
        onTapped: AppRoot.toSpeech()
    }

    // The floating read-aloud control: shown while speech asks for it; it keeps its own size
    // and places itself inside the window.
    TtsFloatLogic {
        id: ttsFloatLogic
    }
    TtsFloat {
        logic: ttsFloatLogic
        area: overlaysRoot
    }

    // The dialogs services and controllers ask for, and remote notices.
    AppDialogHost {
    }

    ToastOverlay {
    }

    FocusRing {
    }

    DimLayer {
    }
}
