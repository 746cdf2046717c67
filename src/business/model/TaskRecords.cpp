/*
 * Builds the caching and download records, turns them into JSON, and holds the setters of their
 * observable run state. The stored counts live in the record itself, while the run object sits
 * behind a shared pointer, so copies of a record show the same live progress. The factories fill
 * the plain fields first and call startRun() last, because it derives the starting progress from
 * the counts. Download names are cleaned when a task is made from a URL, and folder and name are
 * checked again when the path is built.
 */
#include "business/model/TaskRecords.h"

#include "core/RuleCancelToken.h"

#include "common/DateTimeExt.h"
#include "core/StringExt.h"
#include "fs/Folder.h"
#include "fs/PathGuard.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUuid>

#include <stdexcept>

using jsonread::fromQString;

void CacheBookRun::setIsRunning(bool v)
{
    // An unchanged value returns without a signal, as in the other setters here, so listeners run
    // only on real changes and a two-way binding cannot echo forever.
    if (m_isRunning == v)
        return;
    m_isRunning = v;
    Q_EMIT isRunningChanged();
}

void CacheBookRun::setProcessed(qint64 v)
{
    if (m_processed == v)
        return;
    m_processed = v;
    Q_EMIT processedChanged();
}

void CacheBookRun::setProgress(double v)
{
    if (m_progress == v)
        return;
    m_progress = v;
    Q_EMIT progressChanged();
}

void CacheBookRun::setProgressText(const QString &v)
{
    if (m_progressText == v)
        return;
    m_progressText = v;
    Q_EMIT progressTextChanged();
}

CacheBook CacheBook::create(QString bookUrl, QString bookName, QString sourceName, QString author,
    qint64 totalChapterNum, qint64 cachedChapterNum, qint64 createAt, qint64 updateAt, qint64 completeAt)
{
    CacheBook c;
    c.bookUrl = std::move(bookUrl);
    c.bookName = std::move(bookName);
    c.sourceName = std::move(sourceName);
    c.author = std::move(author);
    c.totalChapterNum = totalChapterNum;
    c.cachedChapterNum = cachedChapterNum;
    c.createAt = createAt;
    c.updateAt = updateAt;
    c.completeAt = completeAt;
    // Must follow the counts: with 30 of 120 chapters cached the run starts at 0.25, while an
    // earlier call would start it at 0.
    c.startRun();
    return c;
}

CacheBook CacheBook::empty()
{
    CacheBook c;
    c.startRun();
    return c;
}

void CacheBook::startRun()
{
    // Replaces the object instead of resetting it, so copies taken earlier stay attached to the
    // previous run. A total of 0 is divided as 1, which keeps the progress finite.
    run = std::make_shared<CacheBookRun>(countProgress());
}

ojson CacheBook::toJson() const
{
    return rec::toJson(*this);
}

CacheBook toCacheBook(const std::shared_ptr<Book> &book)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A null book gives a record with empty texts and zero counts instead of failing.
    CacheBook c = CacheBook::create(book ? book->bookUrl : QString(), book ? book->name : QString(),
        book ? book->originName : QString(), book ? book->author : QString(), book ? book->totalChapterNum : 0, 0, now,
        now, 0);
    c.book = book;
    return c;
}

// Indexed by the enum's number, so the order must match DownStatus; a status added there needs its
// name at the same place here.
static const char *const kDownStatusNames[]
    = { "initialized", "resumed", "suspended", "cancelled", "failure", "finished", "deleted" };

QString nameOf(DownStatus status)
{
    return QString::fromLatin1(kDownStatusNames[int(status)]);
}

QString toString(DownStatus status)
{
    return QStringLiteral("DownStatus.") + nameOf(status);
}

DownTaskRun::DownTaskRun(double progress)
    : cancelToken(std::make_shared<NMCancelToken>())
    , m_progress(progress)
{
}

DownTaskRun::~DownTaskRun() = default;

void DownTaskRun::setProgress(double v)
{
    if (m_progress == v)
        return;
    m_progress = v;
    Q_EMIT progressChanged();
}

void DownTaskRun::setRateText(const QString &v)
{
    if (m_rateText == v)
        return;
    m_rateText = v;
    Q_EMIT rateTextChanged();
}

void DownTaskRun::setStatusIndex(int v)
{
    if (m_statusIndex == v)
        return;
    m_statusIndex = v;
    Q_EMIT statusIndexChanged();
}

DownTask DownTask::empty()
{
    DownTask t;
    t.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    t.folder = QStringLiteral("book");
    t.createAt = QDateTime::currentMSecsSinceEpoch();
    t.updateAt = t.createAt;
    t.startRun();
    return t;
}

// A sub-folder name of the data folder: one plain path segment.
static bool isPlainFolderName(const QString &name)
{
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// One path segment from a decoded name: separators and control characters become "_", runs
// of dots that could climb become "_", leading dots and blanks go.
static QString cleanSegment(const QString &decoded)
{
    QString n;
    n.reserve(decoded.size());
    for (QChar c : decoded) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            n += QLatin1Char('_');
        else
            n += c;
    }
    // Separators are already gone at this point: "../../a.png" has become ".._.._a.png" and leaves
    // this loop as "____a.png".
    while (n.contains(QStringLiteral("..")))
        n.replace(QStringLiteral(".."), QStringLiteral("_"));
    qsizetype start = 0;
    while (start < n.size() && (n.at(start) == QLatin1Char('.') || n.at(start).isSpace()))
        ++start;
    n = n.mid(start).trimmed();
    // Nothing is left when the URL ends in a slash, for example.
    return n.isEmpty() ? QStringLiteral("download") : n;
}

QString DownTask::fileNameFor(const QString &url, const QString &folderName)
{
    if (!isPlainFolderName(folderName))
        throw std::invalid_argument("download folder is not a plain folder name");
    // With no separator both searches give -1 and the whole text is the name. Cutting before
    // decoding keeps an encoded slash inside the last segment, where cleanSegment replaces it.
    const qsizetype cut = std::max(url.lastIndexOf(QLatin1Char('/')), url.lastIndexOf(QLatin1Char('\\')));
    const QString name = cleanSegment(StringExt::urlDecoded(url.mid(cut + 1)));
    const Folder folder(folderName);
    const QString dir = folder.directory();
    // A candidate for which PathGuard gives no path counts as taken, so it is never returned.
    auto taken = [&](const QString &candidate) {
        const auto path = PathGuard::inside(dir, candidate);
        return !path || QFileInfo::exists(*path);
    };
    if (!taken(name))
        return name;
    // Only the last dot splits the name: "a.tar.gz" is tried next as "a.tar(1).gz", and a name
    // without a dot gets the number at its end.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int i = 1;; ++i) {
        const QString candidate = stem + QLatin1Char('(') + QString::number(i) + QLatin1Char(')') + ext;
        if (!taken(candidate))
            return candidate;
    }
}

DownTask DownTask::fromUrl(const QString &url)
{
    DownTask t = empty();
    t.url = url;
    t.fileName = fileNameFor(url, t.folder);
    t.bookUrl = t.fileName;
    return t;
}

void DownTask::startRun()
{
    run = std::make_shared<DownTaskRun>(countProgress());
}

QString DownTask::filePath() const
{
    // Both fields are public and may hold values that never went through fileNameFor, so they are
    // checked on every call.
    if (!isPlainFolderName(folder))
        throw std::invalid_argument("download folder is not a plain folder name");
    const auto path = PathGuard::inside(Folder(folder).directory(), fileName);
    // A separator is refused even if the path would stay inside the folder, because the name has
    // to be a single segment.
    if (!path || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
        throw std::invalid_argument("download file name leaves its folder");
    return *path;
}

QString DownTask::rateDesc() const
{
    return IntExt::byteDescription(completedUnitCount) + QLatin1Char('/') + IntExt::byteDescription(totalUnitCount);
}

ojson DownTask::toJson() const
{
    return rec::toJson(*this);
}
