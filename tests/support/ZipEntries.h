#pragma once

#include <QByteArray>
#include <QFile>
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
        QByteArray data(qsizetype(archive_entry_size(e)), '\0');
        archive_read_data(a.get(), data.data(), size_t(data.size()));
        out[QString::fromUtf8(archive_entry_pathname_utf8(e))] = QString::fromUtf8(data);
    }
    return out;
}

} // namespace testsupport
