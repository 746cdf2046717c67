#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace RuleCombine {

// "%%" interleaves the lists (the first list fixes the number of rounds); any other separator
// concatenates them.
template <typename T> QList<T> combine(const QList<QList<T>> &lists, const QString &separator)
{
    QList<T> out;
    if (lists.isEmpty())
        return out;
    if (separator == QLatin1String("%%")) {
        const qsizetype rounds = lists.first().size();
        for (qsizetype i = 0; i < rounds; ++i) {
            for (const QList<T> &l : lists) {
                if (i < l.size())
                    out.append(l[i]);
            }
        }
        return out;
    }
    for (const QList<T> &l : lists)
        out.append(l);
    return out;
}

// The text of several rule parts: "||" takes the first part that gives text, any other
// separator keeps every non-empty text; the texts are joined with line feeds.
template <typename GetString> QString joinTexts(const QStringList &parts, const QString &separator, GetString getString)
{
    QStringList kept;
    for (const QString &part : parts) {
        const std::optional<QString> s = getString(part);
        if (s && !s->isEmpty()) {
            kept << *s;
            if (separator == QLatin1String("||"))
                break;
        }
    }
    return kept.join(u'\n');
}

} // namespace RuleCombine
