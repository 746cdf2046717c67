#pragma once

#include <QString>

// Folders that must be this user's alone (under a shared temporary directory).
namespace PrivateFolder {

// Whether `path` is a real folder (no link) owned by this user with mode 0700.
bool isPrivate(const QString &path);

// `wanted` when it is private or can be made so (created with mode 0700); otherwise a
// fresh private folder next to it ("<wanted>-XXXXXX"). Throws std::runtime_error when
// neither can be made.
QString ensure(const QString &wanted);

} // namespace PrivateFolder
