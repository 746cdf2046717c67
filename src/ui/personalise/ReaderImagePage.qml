import QtQuick
import Reader.Personalise

// The backdrops: a picture for each slot of the selected tab.
ImageGridPage {
    id: root
    objectName: "readerImagePage"
    pageTitle: qsTr("pref_personalise_backdrop_title")
    tip: qsTr("pref_personalise_backdrop_tips")
    onTileTapped: name => root.controller.setActive(name)
}
