/*
 * Offers the program libarchive as a Qt plugin: whoever holds the ArchiveLib interface calls the
 * library through one table of function pointers.
 */
#include "fs/ArchiveLib.h"

#include <QObject>

namespace {

class ArchivePlugin : public QObject, public ArchiveLib
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderArchiveLib_iid)
    Q_INTERFACES(ArchiveLib)
public:
    const ArchiveApi &api() const override
    {
        // The initialiser is positional, so the order must match the members of ArchiveApi; two
        // functions of one signature, swapped, would still compile. Being static, the table
        // outlives the call that returns a reference to it.
        static const ArchiveApi calls { &archive_read_new, &archive_read_support_format_zip, &archive_read_open_memory,
            &archive_read_open_filename, &archive_read_next_header, &archive_read_data, &archive_read_free,
            &archive_error_string, &archive_entry_filetype, &archive_entry_pathname, &archive_entry_pathname_utf8,
            &archive_entry_size, &archive_entry_size_is_set, &archive_entry_new, &archive_entry_free,
            &archive_entry_set_pathname_utf8, &archive_entry_set_size, &archive_entry_set_filetype,
            &archive_entry_set_perm, &archive_write_new, &archive_write_set_format_zip, &archive_write_open_filename,
            &archive_write_header, &archive_write_data, &archive_write_close, &archive_write_free };
        return calls;
    }
};

} // namespace

#include "ArchivePlugin.moc"
