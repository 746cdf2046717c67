/*
 * Saves the reading positions of the stored books as one JSON file and merges such a file back
 * into the books table. Both directions use BookDbm::readRecordColumns(), so the columns written
 * are the ones read back. Export queries the rows first and hands finished bytes to a worker
 * thread; import lets a worker read and check the whole file and touches the database after that.
 * The workers report trouble as an error text in their result, and the awaiting coroutine turns it
 * into an exception. ExportState, kept per context, spaces out unforced exports.
 */
#include "business/bookprops/ReadRecordFile.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "common/WriteNotice.h"
#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "core/BoundedJson.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "fs/Folder.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace {

// The last export of the current context, in whole seconds; none before the first.
struct ExportState {
    std::optional<qint64> lastSecs;
};

const char *const kUrl = "book_url";
const char *const kTitle = "dur_chapter_title";

struct FileResult {
    QString error;
};

FileResult writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return { CheckedSaveFile::writeWhole(path, bytes) };
}

// maps counts just when error is empty and missing is false: the error returns hand back an empty
// list, so entries gathered before the damage are dropped.
struct ReadResult {
    std::vector<ojson> maps;
    QString error;
    bool missing = false;
};

// The entries of a record file as update maps ("book_url" and the position columns it holds);
// an error for anything damaged, so that nothing is applied.
ReadResult readFile(const QString &path)
{
    ReadResult out;
    QFile file(path);
    if (!file.exists()) {
        out.missing = true;
        return out;
    }
    if (!file.open(QIODevice::ReadOnly))
        return { {}, file.errorString(), false };
    if (file.size() > ReadRecordFile::kMaxFileBytes)
        return { {}, QStringLiteral("the read record is too large"), false };
    // One byte more than the limit is asked for, so a file that grew after the size check is still
    // noticed: 67108864 bytes pass, 67108865 do not.
    const QByteArray bytes = file.read(ReadRecordFile::kMaxFileBytes + 1);
    if (bytes.size() > ReadRecordFile::kMaxFileBytes)
        return { {}, QStringLiteral("the read record is too large"), false };
    QString error;
    const auto doc = BoundedJson::parse(bytes, &error);
    if (!doc)
        return { {}, QStringLiteral("the read record is not JSON: ") + error, false };
    if (!doc->is_object())
        return { {}, QStringLiteral("the read record is not a JSON object"), false };
    const auto list = doc->find("list");
    if (list == doc->end() || !list->is_array())
        return { {}, QStringLiteral("the read record's list is not an array"), false };
    for (const ojson &entry : *list) {
        if (!entry.is_object())
            return { {}, QStringLiteral("the read record's list holds a value that is not an object"), false };
        // An entry without a book_url is skipped, while one of the wrong type fails the whole
        // file.
        const auto url = entry.find(kUrl);
        if (url == entry.end())
            continue;
        if (!url->is_string())
            return { {}, QStringLiteral("a book_url of the read record is not a text"), false };
        ojson map = ojson::object();
        map[kUrl] = *url;
        bool any = false;
        for (const QString &column : BookDbm::readRecordColumns()) {
            const std::string key = column.toStdString();
            const auto v = entry.find(key);
            if (v == entry.end())
                continue;
            // The title must be a text and the other columns whole numbers; 12 passes, but 12.0
            // parses as a floating-point number and is refused.
            const bool ok = key == kTitle ? v->is_string() : v->is_number_integer();
            if (!ok)
                return { {}, QStringLiteral("the read record's ") + column + QStringLiteral(" has the wrong type"),
                    false };
            map[key] = *v;
            any = true;
        }
        // An entry with just a book_url has no position to apply and is dropped.
        if (any)
            out.maps.push_back(std::move(map));
    }
    return out;
}

} // namespace

QString ReadRecordFile::path()
{
    return Folder::doc().filePath(kFileName);
}

QCoro::Task<void> ReadRecordFile::exportReadRecord(bool force)
{
    AppContext &context = AppContext::current();
    const qint64 nowSecs = context.clock().now().toMSecsSinceEpoch() / 1000;
    ExportState &state = context.get<ExportState>();
    if (!force && state.lastSecs && nowSecs - *state.lastSecs < kMinIntervalSecs)
        co_return;
    // Set before the first co_await, so a second unforced call that comes while this export still
    // runs is held back too. With 1000 stored, a call at 1059 returns and one at 1060 writes.
    state.lastSecs = nowSecs;
    QStringList columns { QString::fromUtf8(kUrl) };
    columns << BookDbm::readRecordColumns();
    const std::vector<ojson> rows = co_await Dbm::book()->getKeyValues(columns);
    ojson doc = ojson::object();
    doc["list"] = ojson::array();
    for (const ojson &row : rows)
        doc["list"].push_back(row);
    doc["update_time"] = AppContext::current().clock().now().toMSecsSinceEpoch();
    const QByteArray bytes = QByteArray::fromStdString(doc.dump());
    const QString file = path();
    // The future is named before co_await (g++ 12 and temporaries in co_await).
    QFuture<FileResult> writing = QtConcurrent::run([file, bytes] { return writeFile(file, bytes); });
    const FileResult written = co_await writing;
    if (!written.error.isEmpty()) {
        WriteNotice::failed(WriteNotice::Kind::readRecord, written.error);
        throw std::runtime_error(QString("cannot write the read record: " + written.error).toStdString());
    }
    WriteNotice::succeeded(WriteNotice::Kind::readRecord);
}

QCoro::Task<void> ReadRecordFile::importReadRecord()
{
    const QString file = path();
    QFuture<ReadResult> reading = QtConcurrent::run([file] { return readFile(file); });
    ReadResult read = co_await reading;
    if (read.missing)
        co_return;
    if (!read.error.isEmpty())
        throw std::runtime_error(read.error.toStdString());
    // No maps means no updateMulti() call, so the ShelfEvent is fired here directly.
    if (read.maps.empty())
        Event::bus().fire(ShelfEvent());
    else
        co_await Dbm::book()->updateMulti(std::move(read.maps), true);
}
