pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// A tile of one file of the image folder with its selected mark and a delete button that
// asks first.
Control {
    id: root

    required property string name
    property bool isSelected: false

    signal tapped
    signal deleted

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: 0
    implicitWidth: 100
    implicitHeight: 140
    Keys.onReturnPressed: root.tapped()
    Keys.onDeletePressed: confirm.open()

    background: Rectangle {
        radius: 5
        color: AppTheme.surfaceVariant
        border.width: root.visualFocus || root.hovered ? 2 : 0
        border.color: AppTheme.primary
    }
    contentItem: Item {
        Image {
            objectName: "tileImage"
            anchors.fill: parent
            source: ImageExt.imageFileSource(root.name)
            fillMode: Image.Stretch
            asynchronous: true
        }
        TapHandler {
            onTapped: root.tapped()
        }
        RowLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 2
            RoundButton {
                objectName: "selectedMark"
                visible: root.isSelected
                contentItem: Icon {
                    name: "check"
                    font.pixelSize: AppTheme.iconMedium
                }
                Accessible.name: qsTr("source_selected")
                font.pixelSize: AppTheme.fontBody
                padding: 6
                focusPolicy: Qt.NoFocus
                background: Rectangle {
                    radius: height / 2
                    color: AppTheme.withAlpha(AppTheme.secondaryContainer, 0.5)
                }
            }
            Item {
                Layout.fillWidth: true
            }
            RoundButton {
                objectName: "deleteButton"
                contentItem: Icon {
                    name: "close"
                    font.pixelSize: AppTheme.iconMedium
                }
                Accessible.name: qsTr("common_delete")
                font.pixelSize: AppTheme.fontBody
                padding: 6
                focusPolicy: Qt.NoFocus
                background: Rectangle {
                    radius: height / 2
                    color: AppTheme.withAlpha(AppTheme.secondaryContainer, 0.5)
                }
                onClicked: confirm.open()
            }
        }
    }

    Dialog {
        id: confirm
        objectName: "deleteConfirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 320
        modal: true
        Overlay.modal: Scrim {
        }
        title: qsTr("common_confirm")
        background: Rectangle {
            color: AppTheme.surface
            radius: 24
            border.color: AppTheme.outlineVariant
        }
        contentItem: Label {
            text: qsTr("pref_personalise_backdrop_delete")
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            background: null
            Button {
                objectName: "deleteCancel"
                flat: true
                text: qsTr("common_cancel")
                onClicked: confirm.close()
            }
            Button {
                objectName: "deleteConfirmButton"
                flat: true
                text: qsTr("common_confirmDelete")
                // A failed removal keeps the dialog open.
                onClicked: {
                    if (ImageExt.removeImageFile(root.name)) {
                        confirm.close();
                        root.deleted();
                    }
                }
            }
        }
    }
}
