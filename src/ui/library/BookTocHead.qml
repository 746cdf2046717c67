import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared
import Reader.Library

// Above a book's chapters: their count, the clear button of a network book and the order.
Rectangle {
    id: root

    required property BookInfoLogic logic

    // The clear button was pressed: the page asks first.
    signal clearWanted

    implicitHeight: 44
    color: AppTheme.surface
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingLarge
        anchors.rightMargin: AppTheme.spacingLarge
        Label {
            Layout.fillWidth: true
            text: AppTranslation.fill(qsTr("book_tocHead"), {
                    "n": root.logic.chapterCount
                })
            font.bold: true
            elide: Text.ElideRight
        }
        Button {
            flat: true
            visible: root.logic.isWeb
            text: qsTr("book_empty")
            font.pixelSize: AppTheme.fontLabelSmall
            onClicked: root.clearWanted()
        }
        ToolButton {
            contentItem: Icon {
                name: root.logic.ascending ? "arrow_downward" : "arrow_upward"
            }
            Accessible.name: root.logic.ascending ? qsTr("read_toc_reversed") : qsTr("read_toc_positive")
            ToolTip.visible: hovered && Accessible.name.length > 0
            ToolTip.text: Accessible.name
            onClicked: root.logic.exchange()
        }
    }
}
