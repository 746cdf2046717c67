#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// All-in-one regex lists: a chain of patterns, each running over the joined matches of the
// previous one; the last one's matches are the items (whole match, then each group).
namespace AnalyzeByRegex {

// Throws RuleError when the pattern list is empty.
QList<QStringList> getElements(const QString &text, const QStringList &patterns, int index = 0);
std::optional<QStringList> getElement(const QString &text, const QStringList &patterns, int index = 0);

} // namespace AnalyzeByRegex
