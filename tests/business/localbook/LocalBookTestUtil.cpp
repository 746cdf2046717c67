#include "tests/business/localbook/LocalBookTestUtil.h"

#include "JsEngine.h"
#include "business/book/BookOnRead.h"
#include "business/prefs/Prefs.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <memory>

namespace localbooktest {

namespace {
la_ssize_t appendTo(archive *, void *out, const void *buffer, size_t length)
{
    static_cast<QByteArray *>(out)->append(static_cast<const char *>(buffer), qsizetype(length));
    return la_ssize_t(length);
}
} // namespace

QByteArray zip(const QList<ZipEntry> &entries, bool compress)
{
    QByteArray out;
    std::unique_ptr<archive, int (*)(archive *)> a(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(a.get());
    archive_write_set_options(a.get(), compress ? "zip:compression=deflate" : "zip:compression=store");
    archive_write_set_bytes_in_last_block(a.get(), 1);
    archive_write_open(a.get(), &out, nullptr, appendTo, nullptr);
    for (const ZipEntry &e : entries) {
        std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), e.name.toUtf8().constData());
        archive_entry_set_size(entry.get(), e.declaredSize >= 0 ? e.declaredSize : e.data.size());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        EXPECT_EQ(archive_write_header(a.get(), entry.get()), ARCHIVE_OK) << archive_error_string(a.get());
        archive_write_data(a.get(), e.data.constData(), size_t(e.data.size()));
    }
    archive_write_close(a.get());
    return out;
}

QString writeBookFile(const QString &name, const QByteArray &data)
{
    QFile f(QDir(Folder::book().directory()).filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    return f.fileName();
}

void setUpServices()
{
    FsEntities::initDirsSync();
    if (JsEngine::utilsJs().isEmpty())
        JsEngine::loadPresetJsSync();
    JsEngine::shared().setup(true, false);
    if (!Prefs::isSetUp())
        Prefs::setupSync();
    BookOnRead::sleeper = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
}

} // namespace localbooktest
