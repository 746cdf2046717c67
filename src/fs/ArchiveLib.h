#pragma once

#include <QtPlugin>

#include <archive.h>
#include <archive_entry.h>

// The libarchive calls the app makes (zip files: books, backups, themes).
struct ArchiveApi {
    decltype(&::archive_read_new) read_new;
    decltype(&::archive_read_support_format_zip) read_support_format_zip;
    decltype(&::archive_read_open_memory) read_open_memory;
    decltype(&::archive_read_open_filename) read_open_filename;
    decltype(&::archive_read_next_header) read_next_header;
    decltype(&::archive_read_data) read_data;
    decltype(&::archive_read_free) read_free;
    decltype(&::archive_error_string) error_string;
    decltype(&::archive_entry_filetype) entry_filetype;
    decltype(&::archive_entry_pathname) entry_pathname;
    decltype(&::archive_entry_pathname_utf8) entry_pathname_utf8;
    decltype(&::archive_entry_size) entry_size;
    decltype(&::archive_entry_size_is_set) entry_size_is_set;
    decltype(&::archive_entry_new) entry_new;
    decltype(&::archive_entry_free) entry_free;
    decltype(&::archive_entry_set_pathname_utf8) entry_set_pathname_utf8;
    decltype(&::archive_entry_set_size) entry_set_size;
    decltype(&::archive_entry_set_filetype) entry_set_filetype;
    decltype(&::archive_entry_set_perm) entry_set_perm;
    decltype(&::archive_write_new) write_new;
    decltype(&::archive_write_set_format_zip) write_set_format_zip;
    decltype(&::archive_write_open_filename) write_open_filename;
    decltype(&::archive_write_header) write_header;
    decltype(&::archive_write_data) write_data;
    decltype(&::archive_write_close) write_close;
    decltype(&::archive_write_free) write_free;
};

// libarchive lives in a plugin, loaded when a zip file is first read or written, so that a start
// neither maps it (with the compression libraries only it uses) nor binds its symbols.
class ArchiveLib
{
public:
    virtual ~ArchiveLib() = default;
    virtual const ArchiveApi &api() const = 0;
};

// The calls, the plugin loaded on first use (from any thread); throws std::runtime_error when it
// cannot load.
const ArchiveApi &archiveLib();

#define ReaderArchiveLib_iid "com.brevan.reader.ArchiveLib/1"
Q_DECLARE_INTERFACE(ArchiveLib, ReaderArchiveLib_iid)
