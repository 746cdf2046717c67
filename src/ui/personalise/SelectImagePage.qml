import QtQuick
import Reader.Personalise

// Picks a picture of the image folder for the caller.
ImageGridPage {
    id: root
    objectName: "selectImagePage"
    pageTitle: qsTr("common_selectImage")
    importText: qsTr("common_importImage")
    tip: qsTr("common_selectImageTips")
    cellRatio: root.width > 0 && root.height > 0 ? root.width / root.height : 0.7
    onTileTapped: name => (root.controller as SelectImageLogic).pick(name)
}
