#pragma once

#include <QString>

namespace testsupport {

// Every test runs with HOME, the XDG folders and TMPDIR pointed into a fresh temporary
// folder, so the app's documents, cache and support folders never touch the real ones.
// The test main installs it around each test; these accessors read the current one.
QString homeDir();
QString documentsDir();

// Points HOME and the XDG folders at `root` (created when missing).
void pointHomeAt(const QString &root);

} // namespace testsupport
