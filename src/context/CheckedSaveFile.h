#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include <optional>

// Replaces one file as a whole: the new content goes to a temporary file beside the target,
// which replaces the target only when every byte of it was written. `QSaveFile::commit()`
// of Qt 6.4 reports success when the last buffered write failed (a full disk) and puts a short
// file in place; this one writes unbuffered and checks each write, so that on any error the
// new content is dropped, the old file stays as it was, the error is logged (once) and the
// caller is told. Every writer that replaces a file goes through it.
//
// A file of the app's own folders is this user's alone (0600, whatever the umask and the mode of
// the file it replaces); a file put where the user chose (an export, a copy) passes `kUsual` and
// gets the mode a new file gets there.
class CheckedSaveFile
{
public:
    static constexpr QFileDevice::Permissions kPrivate { QFileDevice::ReadOwner | QFileDevice::WriteOwner };
    static constexpr std::optional<QFileDevice::Permissions> kUsual {};

    explicit CheckedSaveFile(const QString &path);
    ~CheckedSaveFile();
    CheckedSaveFile(const CheckedSaveFile &) = delete;
    CheckedSaveFile &operator=(const CheckedSaveFile &) = delete;

    // Creates the temporary file, with `permissions` set before the first byte.
    bool open(std::optional<QFileDevice::Permissions> permissions = kPrivate);
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // Puts the new content in place; false after any failed step (the old file is kept).
    bool commit();
    // Drops the new content without a log line (the caller gave up on it).
    void cancel();

    bool failed() const { return !m_error.isEmpty(); }
    // "cannot write <path>: <reason>" after a failure, else empty.
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

    // `bytes` as the whole new content of `path`; the error text, empty on success.
    static QString writeWhole(
        const QString &path, const QByteArray &bytes, std::optional<QFileDevice::Permissions> permissions = kPrivate);

private:
    bool fail(const QString &reason);

    QString m_path;
    QSaveFile m_file;
    QString m_error;
    bool m_finished = false;
};
