/*
 * Resolves an outside name against a folder as text, without asking the file system whether
 * anything exists.
 */
#include "fs/PathGuard.h"

#include <QDir>

std::optional<QString> PathGuard::inside(const QString &folder, const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.isEmpty() || n.startsWith(QLatin1Char('/')) || n.contains(QChar(0)))
        return std::nullopt;
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString full = QDir::cleanPath(root + QLatin1Char('/') + n);
    // The added slash keeps siblings out: with root "/a/b", "../bc" gives "/a/bc", which starts
    // with "/a/b" but not "/a/b/".
    if (full != root && !full.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    return full;
}
