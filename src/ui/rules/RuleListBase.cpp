/*
 * Runs the flows that the rule lists share: loading, removal, export and import. A data event or
 * route change reloads the list while one of its routes is current. An import takes two steps:
 * readPending turns bytes into waiting records and a summary, askImport lets the page ask, and
 * then confirmImport stores them or cancelImport drops them. The summary and the from-file flag
 * carry state between those steps. The run methods start a coroutine for callers that cannot await
 * it, while the awaitable forms do the work.
 */
#include "ui/rules/RuleListBase.h"

#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "event/AppEvents.h"
#include "fs/FsEntities.h"
#include "router/RouteTable.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/ImportPreview.h"
#include "ui/components-shared/Toast.h"
#include "ui/exportops/ShareFile.h"

#include "business/dbm/RuleFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString textOf(const char *key)
{
    return AppTranslation::text(QString::fromLatin1(key));
}
} // namespace

// Lists at most 20 names and counts the rest: 23 names give 20 in "names" and 3 in "more". One
// text with either script marker, in upper or lower case, sets "scripts" for the whole import.
QVariantMap importSummary(const QStringList &names, const QStringList &texts, int skipped)
{
    bool scripts = false;
    for (const QString &t : texts)
        scripts = scripts || t.contains(QLatin1String("@js:"), Qt::CaseInsensitive)
            || t.contains(QLatin1String("<js>"), Qt::CaseInsensitive);
    return { { QStringLiteral("count"), int(names.size()) }, { QStringLiteral("names"), names.mid(0, 20) },
        { QStringLiteral("more"), int(qMax<qsizetype>(0, names.size() - 20)) }, { QStringLiteral("scripts"), scripts },
        { QStringLiteral("skipped"), skipped } };
}

RuleListBase::RuleListBase(RuleListKeys keys, QList<QByteArray> roles, QObject *parent)
    : ScreenController(parent)
    , m_rows(new RuleRowsModel(std::move(roles), this))
    , m_keys(std::move(keys))
{
    setLoading(true);
}

bool RuleListBase::isCurrent() const
{
    return m_keys.routes.contains(R::baseName(Router::instance().currentRoute()));
}

void RuleListBase::onReady()
{
    // The callbacks hold a QPointer because an event may arrive after the list is destroyed; it
    // then reads as null and the reload is skipped.
    QPointer<RuleListBase> self(this);
    m_dataSub = subscribeData([self] {
        if (self && self->isCurrent())
            self->runReload();
    });
    m_routeSub = Event::bus().on<RouteEvent>([self](const RouteEvent &) {
        if (self && self->isCurrent())
            self->runReload();
    });
    // The first load does not check the route, unlike the two event handlers above.
    runReload();
}

void RuleListBase::onClose()
{
    m_dataSub.cancel();
    m_routeSub.cancel();
}

ScreenTask RuleListBase::runReload()
{
    co_await reload();
}

void RuleListBase::leave()
{
    Router::instance().pop();
}

void RuleListBase::toggleEdit()
{
    m_editMode = !m_editMode;
    Q_EMIT editModeChanged();
}

// Only ever leaves edit mode. Outside it the call returns before the signal, so the page sees no
// false change.
void RuleListBase::changeEdit()
{
    if (!m_editMode)
        return;
    m_editMode = false;
    Q_EMIT editModeChanged();
}

void RuleListBase::removeSelection()
{
    if (selectedCount() > 0)
        runRemove();
}

// The progress toast is dismissed on both paths before the result is shown. No member is touched
// after the await, so the list may be gone by then.
ScreenTask RuleListBase::runRemove()
{
    Toast::instance()->progress(textOf("common_loading"));
    try {
        co_await removeSelectionTask();
        Toast::instance()->dismissProgress();
        Toast::instance()->success(textOf("common_completed"));
    } catch (const std::exception &e) {
        Toast::instance()->dismissProgress();
        Toast::instance()->error(textOf("common_failure"));
        qWarning().noquote() << "--> e:" << e.what();
    }
}

void RuleListBase::exportSelection()
{
    runExport();
}

ScreenTask RuleListBase::runExport()
{
    co_await exportTask();
}

QCoro::Task<bool> RuleListBase::shareExport(QByteArray bytes, qsizetype count)
{
    // Both conditions must hold to refuse: a count of 0 with bytes present is still shared.
    if (count == 0 && bytes.isEmpty()) {
        Toast::instance()->toast(AppTranslation::text(m_keys.exportTip));
        co_return false;
    }
    co_return co_await shareRecords(m_keys.exportKind, count, std::move(bytes), AppTranslation::text(m_keys.titleKey));
}

void RuleListBase::setPendingSummary(QVariantMap summary)
{
    m_pendingSummary = std::move(summary);
    Q_EMIT importChanged();
}

void RuleListBase::loadFromUrl(const QString &url)
{
    runFetch(url);
}

ScreenTask RuleListBase::runFetch(QString url)
{
    // A true result means fetchImport found the list alive after its last suspension, so the
    // signal can be emitted without another check.
    if (co_await fetchImport(std::move(url)))
        Q_EMIT askImport();
}

QCoro::Task<bool> RuleListBase::fetchImport(QString url)
{
    QPointer<RuleListBase> self(this);
    const std::optional<QByteArray> fetched = co_await ImportFetch::body(std::move(url), RuleFiles::maxBytes);
    // No body ends the import without a toast from here.
    if (!fetched)
        co_return false;
    const QByteArray &body = *fetched;
    // The page may have closed during the download; readPending must not run on a destroyed list.
    if (!self)
        co_return false;
    try {
        const QVariantMap summary = readPending(body, false, false);
        // An answer that parses but holds no records goes through the catch below, so it is
        // dropped and reported like a damaged one.
        if (summary.value(QStringLiteral("count")).toInt() == 0)
            throw std::runtime_error("no records in the answer");
        m_pendingFromFile = false;
        setPendingSummary(summary);
        co_return true;
    } catch (const std::exception &e) {
        qInfo().noquote() << "--> e: " + QString::fromUtf8(e.what());
        dropPending();
        Toast::instance()->error(textOf("source_parseError") + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

void RuleListBase::localImport(const QList<QUrl> &files)
{
    if (readImportFiles(files))
        Q_EMIT askImport();
}

// Gathers all files into one pending import. A file that fails is noted and the loop goes on:
// files with 3 and 2 records plus a damaged one give a count of 5, an error toast naming the
// third, and a true result.
bool RuleListBase::readImportFiles(const QList<QUrl> &files)
{
    dropPending();
    QVariantMap total;
    QStringList failed;
    for (const QUrl &url : files) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        QFile file(path);
        try {
            if (QFileInfo(path).size() > RuleFiles::maxBytes)
                throw std::runtime_error("file too large");
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(file.errorString().toStdString());
            // The read is capped too, so a file that delivers more than its reported size cannot
            // fill memory. Append is true so that each file adds to the records of the ones before
            // it; dropPending above made the start empty.
            const QVariantMap one = readPending(file.read(RuleFiles::maxBytes + 1), true, true);
            total[QStringLiteral("count")]
                = total.value(QStringLiteral("count")).toInt() + one[QStringLiteral("count")].toInt();
            // Each file brings up to 20 names, so the joined list can be longer: two files of 25
            // give 40 names and 10 more.
            total[QStringLiteral("names")]
                = total.value(QStringLiteral("names")).toStringList() + one[QStringLiteral("names")].toStringList();
            total[QStringLiteral("more")]
                = total.value(QStringLiteral("more")).toInt() + one[QStringLiteral("more")].toInt();
            total[QStringLiteral("scripts")]
                = total.value(QStringLiteral("scripts")).toBool() || one[QStringLiteral("scripts")].toBool();
            total[QStringLiteral("skipped")]
                = total.value(QStringLiteral("skipped")).toInt() + one[QStringLiteral("skipped")].toInt();
        } catch (const std::exception &e) {
            qInfo().noquote() << "--> e: " + QFileInfo(path).fileName() + ": " + QString::fromUtf8(e.what());
            failed << QFileInfo(path).fileName() + QStringLiteral(" (") + QString::fromUtf8(e.what())
                    + QLatin1Char(')');
        }
    }
    if (!failed.isEmpty())
        Toast::instance()->error(
            textOf("source_parseError") + QStringLiteral(": ") + failed.join(QStringLiteral(", ")));
    if (total.value(QStringLiteral("count")).toInt() == 0) {
        dropPending();
        // With failures the toast above has already told the user; this one covers files that were
        // read but gave no records.
        if (failed.isEmpty())
            Toast::instance()->error(textOf("source_parseError"));
        return false;
    }
    m_pendingFromFile = true;
    setPendingSummary(total);
    return true;
}

void RuleListBase::confirmImport()
{
    runStore();
}

void RuleListBase::cancelImport()
{
    dropPending();
    setPendingSummary({});
}

ScreenTask RuleListBase::runStore()
{
    co_await storeImport();
}

QCoro::Task<bool> RuleListBase::storeImport()
{
    QPointer<RuleListBase> self(this);
    // Copied before the await, since another import may change the flag, or the list may be gone,
    // when the write ends.
    const bool fromFile = m_pendingFromFile;
    // Emptied before the write starts, so the page no longer shows a waiting import while records
    // are being stored.
    setPendingSummary({});
    try {
        co_await storePending();
    } catch (const std::exception &e) {
        qInfo().noquote() << "--> e: " + QString::fromUtf8(e.what());
        Toast::instance()->error(textOf("source_parseError"));
        co_return false;
    }
    // The records are stored even though the page is gone, hence true; only the toast and the
    // reload are left out.
    if (!self)
        co_return true;
    const QString notice = fromFile ? fileImportNotice() : QString();
    Toast::instance()->success(
        textOf("shelf_importSuccess") + (notice.isEmpty() ? QString() : QStringLiteral("\n") + notice));
    co_await reload();
    co_return true;
}

void RuleListBase::qrImport()
{
    runQr();
}

ScreenTask RuleListBase::runQr()
{
    // Waits until the scan page is popped and takes its result. Leaving without one gives an
    // invalid QVariant, whose string is empty, so nothing is fetched.
    const QVariant scanned = co_await Router::instance().push(QStringLiteral("/qr"), textOf("common_qrImport"));
    qInfo().noquote() << "--> scan: " + scanned.toString();
    if (scanned.toString().isEmpty())
        co_return;
    if (co_await fetchImport(scanned.toString()))
        Q_EMIT askImport();
}
