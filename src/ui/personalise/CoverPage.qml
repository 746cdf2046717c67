import QtQuick
import Reader.Personalise

// The picture drawn for books without a cover of their own.
ImageGridPage {
    id: root
    objectName: "coverPage"
    pageTitle: qsTr("mine_read_defaultCover")
    importText: qsTr("common_import")
    onTileTapped: name => root.controller.setActive(name)
}
