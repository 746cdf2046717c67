#pragma once

#include <QString>

#include <optional>

// Confines names that come from outside (archive entries, uploads, record fields) to a folder.
class PathGuard
{
public:
    // The absolute path of `name` inside `folder`, or none when it would escape it
    // (absolute names, ".." segments that climb out, empty names).
    static std::optional<QString> inside(const QString &folder, const QString &name);
};
