#pragma once

#include "core/models/JsonRead.h"
#include "core/models/RecordFields.h"
#include "models/Book.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "core/RuleCancelToken.h"

// Observable state of one caching run, shared by the copies of its record.
class CacheBookRun : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning WRITE setIsRunning NOTIFY isRunningChanged)
    Q_PROPERTY(qint64 processed READ processed WRITE setProcessed NOTIFY processedChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QString progressText READ progressText WRITE setProgressText NOTIFY progressTextChanged)
public:
    explicit CacheBookRun(double progress = 0)
        : m_progress(progress)
    {
    }

    // Chapters of the book are being cached.
    bool isRunning() const { return m_isRunning; }
    void setIsRunning(bool v);
    // Chapters counted as handled in the current run.
    qint64 processed() const { return m_processed; }
    void setProcessed(qint64 v);
    double progress() const { return m_progress; }
    void setProgress(double v);
    QString progressText() const { return m_progressText; }
    void setProgressText(const QString &v);

Q_SIGNALS:
    void isRunningChanged();
    void processedChanged();
    void progressChanged();
    void progressTextChanged();

private:
    bool m_isRunning = false;
    qint64 m_processed = 0;
    double m_progress = 0;
    QString m_progressText;
};

// The caching record of one book.
struct CacheBook {
    QString bookUrl, bookName, sourceName, author;
    qint64 totalChapterNum = 0, cachedChapterNum = 0, createAt = 0, updateAt = 0, completeAt = 0;

    // Run-time: the linked book (none when not on record), and the job's state. Rows read by
    // the database worker carry no state until startRun(); the makers below start it.
    std::shared_ptr<Book> book;
    std::shared_ptr<CacheBookRun> run;

    static CacheBook create(QString bookUrl, QString bookName, QString sourceName, QString author,
        qint64 totalChapterNum, qint64 cachedChapterNum, qint64 createAt, qint64 updateAt, qint64 completeAt);
    static CacheBook empty();
    // Fresh run state (on the calling thread) with the progress of the stored counts.
    void startRun();

    // cached / max(total, 1)
    double countProgress() const { return double(cachedChapterNum) / double(std::max<qint64>(totalChapterNum, 1)); }

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

// A new caching record of `book`, created and updated now, nothing cached yet.
CacheBook toCacheBook(const std::shared_ptr<Book> &book);

template <> struct rec::Fields<CacheBook> {
    using R = CacheBook;
    static constexpr auto list = List { field("bookUrl", &R::bookUrl), field("bookName", &R::bookName),
        field("sourceName", &R::sourceName), field("author", &R::author), field("totalChapterNum", &R::totalChapterNum),
        field("cachedChapterNum", &R::cachedChapterNum), field("createAt", &R::createAt),
        field("updateAt", &R::updateAt), field("completeAt", &R::completeAt) };
};

enum class DownStatus { initialized, resumed, suspended, cancelled, failure, finished, deleted };
QString toString(DownStatus status); // "DownStatus.finished"
QString nameOf(DownStatus status); // "finished"

// Observable state of one download, shared by the copies of its record.
class DownTaskRun : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QString rateText READ rateText WRITE setRateText NOTIFY rateTextChanged)
    Q_PROPERTY(int statusIndex READ statusIndex WRITE setStatusIndex NOTIFY statusIndexChanged)
public:
    explicit DownTaskRun(double progress = 0);
    ~DownTaskRun() override;

    double progress() const { return m_progress; }
    void setProgress(double v);
    QString rateText() const { return m_rateText; }
    void setRateText(const QString &v);
    int statusIndex() const { return m_statusIndex; }
    void setStatusIndex(int v);

    std::shared_ptr<NMCancelToken> cancelToken; // the running transfer's cancel handle

Q_SIGNALS:
    void progressChanged();
    void rateTextChanged();
    void statusIndexChanged();

private:
    double m_progress = 0;
    QString m_rateText;
    int m_statusIndex = 0;
};

// One file download into a sub-folder of the data folder.
struct DownTask {
    QString id;
    QString url, folder, fileName, bookUrl;
    qint64 totalUnitCount = 0, completedUnitCount = 0;
    DownStatus status = DownStatus::initialized;
    std::optional<QByteArray> resumeData;
    qint64 createAt = 0, updateAt = 0, completeAt = 0;

    // Run-time state; rows read by the database worker carry none until startRun().
    std::shared_ptr<DownTaskRun> run;

    // A new id, folder "book", status initialized, created and updated now.
    static DownTask empty();
    // A task for `url`, named by its last segment (see fileNameFor); the URL is kept as given.
    static DownTask fromUrl(const QString &url);
    // A safe, unused file name in `folder` for the last segment of `url`: percent-decoded, with
    // separators, control characters, leading dots and ".." replaced; "(1)" (or a higher
    // number) before the extension when the name is taken. Never leaves the folder.
    static QString fileNameFor(const QString &url, const QString &folder);
    void startRun();
    double countProgress() const { return double(completedUnitCount) / double(std::max<qint64>(totalUnitCount, 1)); }
    // The file's full path inside its folder; throws std::invalid_argument when the folder or
    // name would leave the data folder.
    QString filePath() const;
    QString rateDesc() const;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

// The status is written and stored by name, the resume data as a list of byte values (null when
// there is none).
template <> struct rec::Fields<DownTask> {
    using R = DownTask;
    static constexpr auto list = List { field("id", &R::id), field("url", &R::url), field("folder", &R::folder),
        field("fileName", &R::fileName), field("bookUrl", &R::bookUrl), field("totalUnitCount", &R::totalUnitCount),
        field("completedUnitCount", &R::completedUnitCount), field("status", &R::status),
        field("resumeData", &R::resumeData), field("createAt", &R::createAt), field("updateAt", &R::updateAt),
        field("completeAt", &R::completeAt) };
};
