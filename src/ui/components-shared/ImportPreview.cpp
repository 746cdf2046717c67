/*
 * Reads import data from a URL, a scanned code or a file, holds the parsed batch and stores it
 * when confirmed. Every source ends in take(), which runs the owner's reader, keeps the store
 * function and publishes a summary. A new read first drops the batch that was waiting, so a failed
 * read leaves nothing to confirm. The coroutines can outlive the object, so they check a QPointer
 * after each wait before touching members. Failures are shown as toasts and reach callers only as
 * false or none.
 */
#include "ui/components-shared/ImportPreview.h"

#include "business/network/NM.h"
#include "business/network/NMReason.h"
#include "common/Async.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {
QString textOf(const char *key)
{
    return AppTranslation::text(QString::fromLatin1(key));
}

// The error of an import over the size bound.
QString tooLargeText(qint64 maxBytes)
{
    // Whole megabytes: a bound of 8 * 1024 * 1024 reads "> 8 MB".
    return textOf("source_parseError") + QStringLiteral(": > %1 MB").arg(maxBytes / (1024 * 1024));
}
} // namespace

namespace ImportFetch {

// The URL is taken by value because a reference could dangle once the coroutine suspends.
QCoro::Task<std::optional<QByteArray>> body(QString url, qint64 maxBytes)
{
    const QUrl parsed(url.trimmed());
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qInfo().noquote() << "--> e: not an http(s) URL: " + url;
        Toast::instance()->error(textOf("source_parseError") + QStringLiteral(": http(s)://"));
        co_return std::optional<QByteArray>();
    }
    // The overlay is taken down both after an answer and in the handler, before an error is shown.
    Toast::instance()->progress(textOf("common_loading"));
    try {
        NM nm;
        NMOptions options;
        options.responseType = NMResponseType::bytes;
        options.maxBytes = maxBytes;
        const NMResponse response = co_await nm.fetch(QStringLiteral("GET"), parsed, {}, options);
        Toast::instance()->dismissProgress();
        co_return std::optional<QByteArray>(response.raw);
    } catch (const NMError &e) {
        Toast::instance()->dismissProgress();
        Toast::instance()->error(e.kind == NMErrorKind::tooLarge ? tooLargeText(maxBytes) : nmReasonOf(e));
    }
    co_return std::optional<QByteArray>();
}

bool carriesScript(const QString &text)
{
    // An opening "{{" is enough; no closing pair is looked for.
    return text.contains(QLatin1String("@js:"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("<js>"), Qt::CaseInsensitive) || text.contains(QLatin1String("{{"));
}

} // namespace ImportFetch

ImportPreview::ImportPreview(QString titleKey, Reader reader, QObject *parent)
    : QObject(parent)
    , m_titleKey(std::move(titleKey))
    , m_reader(std::move(reader))
{
}

void ImportPreview::loadFromUrl(const QString &url)
{
    Async::detach(runFetch(url));
}

// Adds the ask() signal to fetch(); awaiting fetch() directly leaves the asking to the caller.
QCoro::Task<void> ImportPreview::runFetch(QString url)
{
    QPointer<ImportPreview> self(this);
    const bool read = co_await fetch(std::move(url));
    if (self && read)
        Q_EMIT ask();
}

QCoro::Task<bool> ImportPreview::fetch(QString url)
{
    QPointer<ImportPreview> self(this);
    drop();
    const std::optional<QByteArray> body = co_await ImportFetch::body(std::move(url), maxBytes);
    // The order matters: take() uses members, so it runs only when the object still exists and a
    // body arrived.
    co_return self &&body &&take(*body);
}

void ImportPreview::qrImport()
{
    Async::detach(runQr());
}

QCoro::Task<void> ImportPreview::runQr()
{
    QPointer<ImportPreview> self(this);
    const QVariant scanned = co_await Router::instance().push(QStringLiteral("/qr"), textOf("common_qrImport"));
    qInfo().noquote() << "--> scan: " + scanned.toString();
    // An empty scan result ends the import without a message.
    if (!self || scanned.toString().isEmpty())
        co_return;
    // The scanned text is treated as a URL and goes through the same scheme and size checks as a
    // typed one.
    co_await runFetch(scanned.toString());
}

void ImportPreview::localImport(const QList<QUrl> &files)
{
    // Only the first file is imported, whatever the number picked.
    if (files.isEmpty())
        return;
    const QUrl &url = files.first();
    if (readFile(url.isLocalFile() ? url.toLocalFile() : url.toString()))
        Q_EMIT ask();
}

bool ImportPreview::readFile(const QString &path)
{
    drop();
    QFile file(path);
    // Checked before opening, so an oversized file is never read. A missing file has size 0 and
    // fails at open instead, where the system's reason is shown.
    if (QFileInfo(path).size() > maxBytes) {
        qInfo().noquote() << "--> e: file too large: " + path;
        Toast::instance()->error(tooLargeText(maxBytes));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qInfo().noquote() << "--> e: " + file.errorString();
        Toast::instance()->error(textOf("error_import") + QStringLiteral(": ") + file.errorString());
        return false;
    }
    // The limit bounds memory even if the file has grown since its size was checked.
    return take(file.read(maxBytes + 1));
}

bool ImportPreview::take(const QByteArray &bytes)
{
    Pending pending;
    try {
        // Nothing of the object changes until the reader has succeeded.
        pending = m_reader(bytes);
    } catch (const std::exception &e) {
        qInfo().noquote() << "--> e: " + QString::fromUtf8(e.what());
        Toast::instance()->error(textOf("source_parseError") + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return false;
    }
    // A readable answer without records stores nothing and says so as a success.
    if (pending.items.isEmpty()) {
        Toast::instance()->success(textOf("shelf_importSuccess") + QStringLiteral(" (0)"));
        return false;
    }
    QVariantList items;
    bool scripts = false;
    for (const Item &item : std::as_const(pending.items)) {
        // Looks at every record, also those past the shown ones, so the warning covers the whole
        // batch. With 60 records the summary has count 60, 50 items and more 10.
        scripts = scripts || item.script;
        if (items.size() < shownItems)
            items << QVariantMap { { QStringLiteral("name"), item.name }, { QStringLiteral("detail"), item.detail },
                { QStringLiteral("script"), item.script } };
    }
    // Set before the summary, so that waiting() is already true when summaryChanged fires.
    m_store = std::move(pending.store);
    setSummary({ { QStringLiteral("count"), int(pending.items.size()) }, { QStringLiteral("items"), items },
        { QStringLiteral("more"), int(pending.items.size() - items.size()) }, { QStringLiteral("scripts"), scripts } });
    return true;
}

void ImportPreview::setSummary(QVariantMap summary)
{
    // An equal summary is not signalled again, so dropping when nothing waits is silent.
    if (summary == m_summary)
        return;
    m_summary = std::move(summary);
    Q_EMIT summaryChanged();
}

void ImportPreview::drop()
{
    m_store = nullptr;
    setSummary({});
}

void ImportPreview::cancel()
{
    drop();
}

void ImportPreview::confirm()
{
    Async::detach(runStore());
}

QCoro::Task<void> ImportPreview::runStore()
{
    co_await store();
}

QCoro::Task<bool> ImportPreview::store()
{
    if (!m_store)
        co_return false;
    QPointer<ImportPreview> self(this);
    // The function moves into the coroutine, which keeps it alive across the wait, and drop()
    // clears the member. A second confirm meanwhile finds nothing to store. A failed store does
    // not bring the batch back; it has to be imported again.
    const auto storeAll = std::move(m_store);
    drop();
    Toast::instance()->progress(textOf("common_loading"));
    try {
        co_await storeAll();
    } catch (const std::exception &e) {
        Toast::instance()->dismissProgress();
        qInfo().noquote() << "--> e: " + QString::fromUtf8(e.what());
        Toast::instance()->error(textOf("source_parseError") + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    Toast::instance()->dismissProgress();
    Toast::instance()->success(textOf("shelf_importSuccess"));
    // Storing runs to its end and is toasted even if the object has gone; only the signal is left
    // out.
    if (self)
        Q_EMIT stored();
    co_return true;
}
