pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared

// A network image through the app's image cache, with the source's request headers; its
// placeholder shows while the URL is empty or after a failed load.
Item {
    id: root

    property string url: ""
    property var headers: ({})
    property int fillMode: Image.Stretch
    property bool showProgress: false
    // Drawn on the default placeholder (a book name).
    property string placeholderText: ""
    // Shown in place of the default placeholder.
    property Component placeholder: null
    // Shown in place of the placeholder after a failed load.
    property Component errorView: null
    readonly property alias status: image.status

    implicitWidth: 60
    implicitHeight: 80

    Image {
        id: image
        objectName: "image"
        anchors.fill: parent
        source: ImageExt.netSource(root.url, root.headers)
        asynchronous: true
        cache: true
        fillMode: root.fillMode
        visible: image.status === Image.Ready
    }
    readonly property bool showsPlaceholder: root.url.length === 0 || image.status === Image.Error || (image.status === Image.Loading && !root.showProgress)
    readonly property Component customPlaceholder: image.status === Image.Error && root.errorView ? root.errorView : root.placeholder
    Loader {
        objectName: "placeholder"
        anchors.fill: parent
        active: root.showsPlaceholder && root.customPlaceholder !== null
        sourceComponent: root.customPlaceholder
    }
    CoverPlaceholder {
        objectName: "defaultPlaceholder"
        anchors.fill: parent
        visible: root.showsPlaceholder && root.customPlaceholder === null
        text: root.placeholderText
    }
    // Without a known total the indicator runs without a value.
    BusyIndicator {
        objectName: "progress"
        anchors.centerIn: parent
        visible: root.showProgress && image.status === Image.Loading
        running: visible
    }
}
