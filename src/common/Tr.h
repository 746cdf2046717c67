#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

// Translation seam for code below the translation tables: resolves a key to the text of the
// current locale. Until the tables register their resolver, a key shows as itself.
namespace Tr {

QString text(const QString &key);
// Fills "@name" placeholders from `params` (longer names first), after choosing the singular
// or plural of each "{@name|one|other}" by the value of `name`.
QString text(const QString &key, const QVariantMap &params);
QString fill(QString text, const QVariantMap &params);

void setResolver(std::function<QString(const QString &key)> resolver);

} // namespace Tr
