#pragma once

#include <QString>

// Folders that must be this user's alone (under a shared temporary directory, the data folder).
namespace PrivateFolder {

// Whether `path` is a real folder (no link) owned by this user with mode 0700.
bool isPrivate(const QString &path);

// `wanted` when it is private or can be made so (created with mode 0700); otherwise a
// fresh private folder next to it ("<wanted>-XXXXXX"). Throws std::runtime_error when
// neither can be made.
QString ensure(const QString &wanted);

// Makes `path` (and its missing parents) with mode 0700 for itself, whatever the umask, and
// takes the group's and others' access from it when it is there already and this user's.
// False when it cannot be made.
bool makeOwn(const QString &path);

} // namespace PrivateFolder
