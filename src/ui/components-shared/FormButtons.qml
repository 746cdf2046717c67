pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared

// The commit and cancel row at the end of a form.
RowLayout {
    id: root

    required property FormLogic form
    property bool cancelVisible: true

    spacing: AppTheme.spacingLarge
    Layout.alignment: Qt.AlignRight

    Button {
        objectName: "formCommit"
        flat: true
        text: qsTr("common_commit")
        onClicked: root.form.commit()
    }
    Button {
        objectName: "formCancel"
        visible: root.cancelVisible
        flat: true
        text: qsTr("common_cancel")
        Material.background: AppTheme.withAlpha(AppTheme.secondary, 0.3)
        onClicked: root.form.cancel()
    }
}
