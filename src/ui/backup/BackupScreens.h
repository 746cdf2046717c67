#pragma once

namespace BackupScreens {

// Binds "/mine/backup" to its page.
void install();

} // namespace BackupScreens
