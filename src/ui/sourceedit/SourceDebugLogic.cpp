/*
 * Runs a book source through a keyword or discovery debug run and gathers its log text for the
 * page. onReady takes the source from the route argument and makes the logger whose records are
 * appended to m_log; the two debug calls then go through start to run. The set of URLs in runs()
 * is shared by the whole application context, so two pages cannot debug one source at the same
 * time. A run may outlive its page, hence the QPointer checks.
 */
#include "ui/sourceedit/SourceDebugLogic.h"

#include "business/book/LoggerExt.h"
#include "business/book/SourceHttp.h"
#include "context/AppContext.h"
#include "models/Discovery.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

namespace {
SourceDebugRuns &runs()
{
    return AppContext::current().get<SourceDebugRuns>();
}
} // namespace

SourceDebugLogic::SourceDebugLogic(int routeId, QObject *parent)
    : ScreenController(parent)
    , m_routeId(routeId)
    , m_source(std::make_shared<BookSource>(BookSource::empty()))
{
}

SourceDebugLogic::~SourceDebugLogic()
{
    // A run still going shares ownership of the logger, so the logger can live on after the page;
    // its callback is dropped here for that reason.
    if (m_logger)
        m_logger->onRecord = nullptr;
}

QStringList SourceDebugLogic::quickKeywords()
{
    return { QStringLiteral("都市"), QStringLiteral("系统") };
}

bool SourceDebugLogic::hasDiscovery() const
{
    if (m_source->ruleExplore.bookList.isEmpty() || m_source->exploreUrl.isEmpty())
        return false;
    return !getDiscoveryChildren(*m_source).isEmpty();
}

void SourceDebugLogic::onReady()
{
    // Route id 0 yields an invalid QVariant and so no source; the blank source from the
    // constructor then stays and m_logger remains null.
    SourceRef given = sourceFromArgument(m_routeId ? Router::instance().arguments(m_routeId) : QVariant());
    if (!given) {
        qDebug() << "--> source debug: no source argument";
        return;
    }
    m_source = std::move(given);
    // Only the lines of this page's runs reach its log.
    m_logger = std::make_shared<Logger>(QString::fromLatin1(loggerName));
    QPointer<SourceDebugLogic> self(this);
    m_logger->onRecord = [self](const Logger::Record &record) {
        if (!self || record.level < Logger::INFO)
            return;
        const QDateTime now = AppContext::current().clock().now().toLocalTime();
        self->m_log += now.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(": ") + record.message
            + QStringLiteral(" \n");
        Q_EMIT self->logChanged();
    };
    Q_EMIT sourceChanged();
}

void SourceDebugLogic::onClose()
{
    if (m_logger)
        m_logger->onRecord = nullptr;
}

void SourceDebugLogic::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

bool SourceDebugLogic::debugSource(const QString &keyword)
{
    if (keyword.isEmpty()) {
        Toast::instance()->toast(AppTranslation::text(QStringLiteral("common_keywordHint")));
        return false;
    }
    // run makes the same test, but start hands no result back, so the answer for the page has to
    // be found here.
    if (runs().urls.contains(m_source->bookSourceUrl))
        return false;
    start(keyword);
    return true;
}

bool SourceDebugLogic::debugDiscovery()
{
    if (runs().urls.contains(m_source->bookSourceUrl))
        return false;
    start(std::nullopt);
    return true;
}

ScreenTask SourceDebugLogic::start(std::optional<QString> keyword)
{
    co_await run(std::move(keyword));
}

QCoro::Task<bool> SourceDebugLogic::run(std::optional<QString> keyword)
{
    // The local reference keeps the source alive across the await, and the copied URL ensures that
    // the key removed at the end is the one inserted, even if the source's URL changes during the
    // run.
    const SourceRef source = m_source;
    const QString url = source->bookSourceUrl;
    if (runs().urls.contains(url))
        co_return false;
    runs().urls.insert(url);
    m_log.clear();
    Q_EMIT logChanged();
    setBusy(true);
    const QPointer<SourceDebugLogic> self(this);
    // The run logs into this page's logger only: a callback the source held stays for later runs.
    const BookSource::LogCallback held = source->onLog;
    source->onLog = m_logger ? LoggerExt::hub(m_logger) : BookSource::LogCallback();
    bool ok = false;
    try {
        ok = keyword ? co_await SourceHttp::debugSource(source, *keyword, m_logger)
                     : co_await SourceHttp::debugDiscovery(source, m_logger);
    } catch (const std::exception &e) {
        // The exception stops here so that the steps below still put the callback back and release
        // the URL; otherwise the source would count as running for good.
        Toast::instance()->error(QString::fromUtf8(e.what()));
    }
    source->onLog = held;
    runs().urls.remove(url);
    if (self)
        setBusy(false);
    co_return ok;
}
