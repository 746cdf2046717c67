pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// One row of a settings list: a label with an optional subtitle at the left and the row's
// control at the right. A click on the row outside the control runs `activated`.
ItemDelegate {
    id: root

    property string label: ""
    property string subtitle: ""
    property color subtitleColor: AppTheme.onSurfaceVariant
    property color labelColor: AppTheme.onSurface
    property bool bold: false
    // The control at the right.
    default property alias control: trailing.data

    signal activated

    Layout.fillWidth: true
    implicitHeight: Math.max(48, content.implicitHeight + 12)
    focusPolicy: Qt.TabFocus
    onClicked: root.activated()
    Keys.onReturnPressed: root.activated()
    Keys.onSpacePressed: root.activated()

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: root.leftPadding
        anchors.rightMargin: root.rightPadding
        spacing: AppTheme.spacingMedium
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: root.label
                color: root.labelColor
                font.bold: root.bold
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: root.subtitle.length > 0
                text: root.subtitle
                color: root.subtitleColor
                font.pixelSize: AppTheme.fontLabel
                wrapMode: Text.Wrap
            }
        }
        Row {
            id: trailing
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            spacing: AppTheme.spacing
        }
    }
}
