pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Reader.Shared

// A text with the given words marked on the text colour at half opacity; at most four lines
// (rich text takes no ellipsis: the fourth line is the last).
Label {
    id: root

    property string source: ""
    property list<string> words: []

    textFormat: Text.RichText
    text: TextMarks.highlighted(root.source, root.words, AppTheme.withAlpha(root.color, 0.5))
    wrapMode: Text.Wrap
    maximumLineCount: 4
    horizontalAlignment: Text.AlignLeft
}
