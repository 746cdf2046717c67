/*
 * Decides whether a local file can become a book, going from cheap tests to costly ones. File
 * metadata settles missing and empty files, then the extension picks the path: an epub is opened
 * by BookOnEpub, and any other name is treated as TXT and judged by its first bytes. Disk reads
 * run through QtConcurrent while the coroutine waits, and a fault comes back as a value.
 */
#include "business/localbook/LocalBookCheck.h"

#include "business/encoding/Encoding.h"
#include "business/localbook/BookOnEpub.h"
#include "business/localbook/BookOnTxt.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace LocalBookCheck {

namespace {

constexpr qsizetype kHead = 4096;

struct Head {
    QByteArray bytes;
    bool opened = false;
};

Head readHead(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return { f.read(kHead), true };
}

std::optional<LocalBookError> checkEpub(const QString &path)
{
    try {
        BookOnEpub::readBook(path);
    } catch (const LocalBookError &e) {
        // Caught before std::exception, its base, or the specific fault would be flattened to
        // unreadable.
        return e;
    } catch (const std::exception &e) {
        return LocalBookError(LocalFault::unreadable, e.what());
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<LocalBookError>> check(QString path)
{
    const QFileInfo info(path);
    const std::string where = path.toStdString();
    if (!info.isFile())
        co_return LocalBookError(LocalFault::unreadable, "not a file: " + where);
    if (info.size() == 0)
        co_return LocalBookError(LocalFault::empty, "empty file: " + where);
    // BOOK.EPUB counts too; the TXT size limit below does not apply to this branch.
    if (info.suffix().toLower() == QLatin1String("epub")) {
        const auto read = [path] { return checkEpub(path); };
        co_return co_await QtConcurrent::run(read);
    }
    if (info.size() > BookOnTxt::kMaxFileSize)
        co_return LocalBookError(LocalFault::tooLarge, "TXT file too large to open: " + where);
    const auto read = [path] { return readHead(path); };
    const Head head = co_await QtConcurrent::run(read);
    if (!head.opened)
        co_return LocalBookError(LocalFault::unreadable, "cannot open " + where);
    const QString text = decodeHead(head.bytes, detectFileCharset(head.bytes));
    if (!looksLikeText(text))
        co_return LocalBookError(LocalFault::notText, "not a text file (binary data in its first kilobytes): " + where);
    // Blank text is conclusive only when the head is the whole file: 4096 blank bytes of a
    // 5000-byte file may precede real text.
    if (info.size() <= kHead && text.trimmed().isEmpty())
        co_return LocalBookError(LocalFault::empty, "TXT file holds no text: " + where);
    co_return std::nullopt;
}

} // namespace LocalBookCheck
