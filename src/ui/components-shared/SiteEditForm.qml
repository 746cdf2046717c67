pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reader.Shared

// Name, URL and (for favourites) the pin of a site.
ScrollView {
    id: root

    required property SiteFormLogic form
    property bool showPin: false

    contentWidth: availableWidth
    ScrollBar.vertical.width: 20
    Keys.onEscapePressed: root.form.cancel()

    Connections {
        target: root.form
        function onFocusUrl() {
            url.takeFocus();
        }
    }

    ColumnLayout {
        x: 16
        width: root.availableWidth - 32
        spacing: AppTheme.spacingLarge
        FormField {
            id: name
            form: root.form
            field: "name"
            label: qsTr("site_nameLabel")
            hint: qsTr("site_namePlaceholder")
            onSubmitted: url.takeFocus()
            Layout.fillWidth: true
        }
        FormField {
            id: url
            form: root.form
            field: "url"
            label: qsTr("site_urlLabel")
            hint: qsTr("site_urlPlaceholder")
            onSubmitted: root.form.commit()
            Layout.fillWidth: true
        }
        RowLayout {
            visible: root.showPin
            Label {
                text: qsTr("common_pin")
                Layout.fillWidth: true
            }
            Switch {
                objectName: "pinSwitch"
                checked: root.form.top
                onToggled: root.form.top = checked
            }
        }
        FormButtons {
            form: root.form
        }
    }
}
