#pragma once

#include <QList>
#include <QString>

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

} // namespace RuleCombine
