pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A radio mark with its label as one button; pressing it reports its value, also when it is
// already the group's value.
RadioButton {
    id: root

    required property var value
    property var groupValue

    signal chosen(var value)

    checked: root.value === root.groupValue
    autoExclusive: false
    topPadding: 8
    bottomPadding: 8
    rightPadding: 8
    onClicked: {
        root.checked = Qt.binding(() => root.value === root.groupValue);
        root.chosen(root.value);
    }
}
