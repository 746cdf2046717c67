/*
 * Builds rich text in which the matched pieces of a plain text sit in coloured spans. The text is
 * split first and each piece escaped afterwards, so a word like "amp" cannot match inside an
 * entity such as "&amp;" that escaping made.
 */
#include "ui/components-shared/TextMarks.h"

#include "core/StringExt.h"

namespace {

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString wrapped(const QString &html)
{
    // Rich text would otherwise collapse runs of spaces and line breaks.
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + html + QStringLiteral("</span>");
}

} // namespace

QString TextMarks::highlighted(const QString &text, const QStringList &words, const QColor &mark) const
{
    // Empty words mark nothing and are dropped before the split; with none left the text is
    // returned escaped and unmarked.
    QStringList kept;
    for (const QString &w : words) {
        if (!w.isEmpty())
            kept << w;
    }
    if (kept.isEmpty())
        return wrapped(escaped(text));
    const QString open = mark.isValid() ? QStringLiteral("<span style=\"background-color:rgba(%1,%2,%3,%4)\">")
                                              .arg(mark.red())
                                              .arg(mark.green())
                                              .arg(mark.blue())
                                              .arg(mark.alpha())
                                        : QStringLiteral("<span>");
    QString out;
    for (const HighlightPiece &piece : StringExt::splitTextWithHighlightWords(text, kept))
        out += piece.matched ? open + escaped(piece.text) + QStringLiteral("</span>") : escaped(piece.text);
    return wrapped(out);
}
