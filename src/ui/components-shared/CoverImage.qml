pragma ComponentBehavior: Bound
import QtQuick
import Reader.Shared

// A book's cover: an asset, a network image or a file of the cover or image folder; the
// user's default cover or the book name on the default cover while there is none.
// The book goes null in a pooled or leaving delegate once its list reloads: every use is guarded.
Item {
    id: root

    required property BookItem book
    property real radius: 0
    // Corners are cut by a layer where shaders run; the software renderer draws them square.
    readonly property bool rounded: root.radius > 0 && GraphicsInfo.api !== GraphicsInfo.Software

    implicitWidth: 60.72
    implicitHeight: 92

    Image {
        id: image
        objectName: "coverImage"
        anchors.fill: parent
        source: root.book?.coverSource ?? ""
        asynchronous: true
        // Decoded at the size shown (the device pixels are added by the image), not the file's.
        sourceSize.width: Math.ceil(root.width)
        sourceSize.height: Math.ceil(root.height)
        fillMode: Image.PreserveAspectCrop
        visible: image.status === Image.Ready
        layer.enabled: root.rounded && image.visible
        layer.effect: RoundedMask {
            radius: root.radius
        }
    }
    Image {
        id: fallback
        objectName: "defaultCover"
        anchors.fill: parent
        visible: image.status !== Image.Ready && fallback.status === Image.Ready
        // Decoded only for a book without a cover of its own or whose cover failed: a list of
        // books with covers decodes each picture once.
        source: image.status === Image.Null || image.status === Image.Error ? (root.book?.defaultCoverSource ?? "") : ""
        asynchronous: true
        sourceSize.width: Math.ceil(root.width)
        sourceSize.height: Math.ceil(root.height)
        fillMode: Image.PreserveAspectCrop
        layer.enabled: root.rounded && fallback.visible
        layer.effect: RoundedMask {
            radius: root.radius
        }
    }
    CoverPlaceholder {
        objectName: "coverPlaceholder"
        anchors.fill: parent
        radius: root.radius
        visible: image.status !== Image.Ready && fallback.status !== Image.Ready
        text: root.book?.name ?? ""
    }
}
