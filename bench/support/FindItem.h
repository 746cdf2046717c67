#pragma once

#include <QQuickItem>
#include <QString>

namespace benchsupport {

// The item named `name` at or below `root`, through the visual tree; null when there is none.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace benchsupport
