/*
 * Reads and builds small ZIP files with libarchive, so that tests can compare or supply archives
 * without an outside tool. Both functions work on whole entries in memory.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

#include <map>
#include <memory>

namespace testsupport {

// The entries of a ZIP file, name to text (empty when it cannot be read); link libarchive.
inline std::map<QString, QString> zipEntries(const QString &path)
{
    std::map<QString, QString> out;
    std::unique_ptr<archive, int (*)(archive *)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK)
        return out;
    archive_entry *e = nullptr;
    while (archive_read_next_header(a.get(), &e) == ARCHIVE_OK) {
        // The buffer takes its length from the size in the entry's header.
        QByteArray data(qsizetype(archive_entry_size(e)), '\0');
        archive_read_data(a.get(), data.data(), size_t(data.size()));
        // The map is keyed by name, so a later entry of the same name replaces an earlier one.
        out[QString::fromUtf8(archive_entry_pathname_utf8(e))] = QString::fromUtf8(data);
    }
    return out;
}

// A ZIP file of `entries` (name, content), made in memory (up to 64 KiB).
inline QByteArray zipOf(const QList<QPair<QString, QByteArray>> &entries)
{
    QByteArray out(1 << 16, '\0');
    size_t used = 0;
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    for (const auto &[name, data] : entries) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, name.toUtf8().constData());
        // The size belongs to the header, so it must be set before the header is written.
        archive_entry_set_size(e, data.size());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_write_header(a, e);
        archive_write_data(a, data.constData(), size_t(data.size()));
        archive_entry_free(e);
    }
    // Closing writes the ZIP's central directory and so still raises `used`; cutting `out` to
    // length before this would lose the end of the archive.
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

} // namespace testsupport
