/*
 * Gives access to the libarchive call table of a plugin that is loaded on demand.
 */
#include "fs/ArchiveLib.h"

#include "core/PluginLoad.h"

#include <stdexcept>

namespace {
struct ArchiveLibError : std::runtime_error {
    explicit ArchiveLibError(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};
} // namespace

const ArchiveApi &archiveLib()
{
    // Concurrent first calls wait for one initialisation; if it throws, the next call tries again.
    static const ArchiveApi &calls = appPlugin<ArchiveLib, ArchiveLibError>(QStringLiteral(READER_ARCHIVE_PLUGIN_NAME),
        QStringLiteral(READER_ARCHIVE_PLUGIN_DIR), QStringLiteral("the zip library is"))
                                         .api();
    return calls;
}
