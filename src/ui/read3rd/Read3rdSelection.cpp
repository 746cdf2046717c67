// The selected text of the page: its range, the word at a point, copying and the menu keys.

#include "ui/read3rd/Read3rdGesture.h"

#include "ui/read3rd/Reader3rdLogic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

namespace {

// The line text of a chapter from its source lines (each ends in "\n").
QString lineText(const QList<ReaderLine> &lines, TextRange range)
{
    QString text;
    for (const ReaderLine &line : lines) {
        const qsizetype from = std::max(range.start, line.range.start);
        const qsizetype to = std::min(range.end, line.range.end);
        if (to > from)
            text += QStringView(line.text).mid(from - line.range.start, to - from);
    }
    return text;
}

} // namespace

void Read3rdGesture::setSelection(const TextSelection &selection)
{
    if (selection == m_selection)
        return;
    // The member changes before the signal, so slots read the new selection from it and get the
    // old one as argument.
    const TextSelection before = std::exchange(m_selection, selection);
    Q_EMIT selectionChanged(before);
}

Read3rdGesture::TextSelection Read3rdGesture::wordAt(const QString &chapterUrl, qsizetype offset) const
{
    const QList<ReaderLine> lines = m_reader.layout()->cachedLines(chapterUrl);
    if (lines.isEmpty())
        return {};
    // The finder works on positions within the joined text, so the chapter offset of the first
    // line is taken off here and added back in the result.
    const qsizetype base = lines.constFirst().range.start;
    const QString text = lineText(lines, { base, lines.constLast().range.end });
    qsizetype at = std::clamp<qsizetype>(offset - base, 0, text.size() - 1);
    // At the end of a paragraph the word before it counts.
    if (text.at(at) == QLatin1Char('\n') && at > 0)
        --at;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    // Searching back from one past the character keeps a word's first letter in its word: in "one
    // two" at 4, back from 5 gives 4 and on from 4 gives 7.
    finder.setPosition(at + 1);
    qsizetype start = finder.toPreviousBoundary();
    finder.setPosition(at);
    qsizetype end = finder.toNextBoundary();
    // Between words, or without a boundary, the single character is selected.
    if (start < 0 || end <= start || text.mid(start, end - start).trimmed().isEmpty()) {
        start = at;
        end = at + 1;
    }
    while (end > start + 1 && text.at(end - 1) == QLatin1Char('\n'))
        --end;
    return { chapterUrl, base + start, base + end };
}

QString Read3rdGesture::selectedText() const
{
    if (m_selection.isEmpty())
        return {};
    // The text is rebuilt from the cached lines at each call, so it is empty once the chapter's
    // lines are dropped.
    return lineText(m_reader.layout()->cachedLines(m_selection.chapterUrl), m_selection.range());
}

bool Read3rdGesture::copySelection() const
{
    const QString text = selectedText();
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

void Read3rdGesture::runSelectionAction(const QString &action)
{
    // Selecting all returns early, which keeps the new selection and the menu.
    if (action == QLatin1String("selectAll")) {
        const std::optional<ReaderPageData> page = m_reader.pageAt(0);
        if (page && page->state == ReaderPageState::normal && page->end > page->start)
            setSelection({ page->chUrl, page->start, page->end });
        return;
    }
    if (action == QLatin1String("copy"))
        copySelection();
    else
        onMenuAction(action, selectedText());
    // Cleared last, since both branches above still read the selection.
    clearSelection();
    hideContextMenu();
}
