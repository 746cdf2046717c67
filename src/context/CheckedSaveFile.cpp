/*
 * Writes new content through a QSaveFile and lets it replace the target only after every step has
 * succeeded. The calls go open, write as often as needed, then commit. A failed step passes
 * through fail(), which sets m_finished; from then on write and commit refuse at once, so checking
 * the result of commit alone is enough.
 */
#include "context/CheckedSaveFile.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSave, "com.brevan.reader.files")
}

CheckedSaveFile::CheckedSaveFile(const QString &path)
    : m_path(path)
    , m_file(path)
{
}

CheckedSaveFile::~CheckedSaveFile()
{
    if (!m_finished && m_file.isOpen())
        m_file.cancelWriting();
}

bool CheckedSaveFile::fail(const QString &reason)
{
    // A later failure neither replaces the first reason nor logs again.
    if (m_error.isEmpty()) {
        m_error = QStringLiteral("cannot write ") + m_path + QStringLiteral(": ") + reason;
        qCWarning(lcSave).noquote() << QStringLiteral("--> ") + m_error + QStringLiteral("; the old file is kept");
    }
    // Cancelling comes after the reason was taken, because cancelWriting() gives the file an error
    // text of its own.
    if (m_file.isOpen())
        m_file.cancelWriting();
    m_finished = true;
    return false;
}

bool CheckedSaveFile::open(std::optional<QFileDevice::Permissions> permissions)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(m_file.errorString());
    if (permissions && !m_file.setPermissions(*permissions))
        return fail(m_file.errorString());
    return true;
}

bool CheckedSaveFile::write(const char *data, qint64 size)
{
    if (m_finished)
        return false;
    if (!m_file.isOpen())
        return fail(QStringLiteral("the file is not open"));
    // A size of 0 succeeds without touching the file.
    if (size > 0 && m_file.write(data, size) != size) {
        const QString reason = m_file.errorString();
        return fail(reason.isEmpty() || m_file.error() == QFileDevice::NoError
                ? QStringLiteral("the disk took only part of the data")
                : reason);
    }
    return true;
}

bool CheckedSaveFile::commit()
{
    if (m_finished)
        return false;
    if (!m_file.isOpen())
        return fail(QStringLiteral("the file is not open"));
    // Nothing is buffered (unbuffered writes); a flush that fails still refuses the commit.
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(m_file.errorString());
    if (!m_file.commit())
        return fail(m_file.errorString());
    // Set after success too, so the destructor has nothing to cancel and a further write or commit
    // returns false, with no error text.
    m_finished = true;
    return true;
}

void CheckedSaveFile::cancel()
{
    if (!m_finished && m_file.isOpen())
        m_file.cancelWriting();
    m_finished = true;
}

QString CheckedSaveFile::writeWhole(
    const QString &path, const QByteArray &bytes, std::optional<QFileDevice::Permissions> permissions)
{
    CheckedSaveFile file(path);
    if (file.open(permissions) && file.write(bytes) && file.commit())
        return {};
    // Each false above came from fail(), so the text is not empty here.
    return file.errorString();
}
