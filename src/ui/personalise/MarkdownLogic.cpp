/*
 * Downloads a markdown text, converts it to HTML and hands links to the desktop. onReady takes the
 * address and title from the route and starts the first load through reload, which later loads use
 * too. fetch does the work as a coroutine and replaces the stored text and HTML together, only
 * after a successful answer. The loading state keeps two fetches from overlapping.
 */
#include "ui/personalise/MarkdownLogic.h"

#include "business/network/NM.h"
#include "router/Router.h"

#include <QDesktopServices>

#include <md4c-html.h>

MarkdownLogic::MarkdownLogic(int routeId, QObject *parent)
    : ScreenController(parent)
    , m_routeId(routeId)
{
}

void MarkdownLogic::onReady()
{
    if (m_routeId > 0) {
        const QVariantMap parameters = Router::instance().parameters(m_routeId);
        m_url = parameters.value(QStringLiteral("url")).toString();
        m_title = parameters.value(QStringLiteral("title")).toString();
        Q_EMIT titleChanged();
    }
    // Without a route the address stays empty; the load still runs through its end and emits
    // reloaded.
    reload();
}

void MarkdownLogic::reload()
{
    if (!loading())
        fetch();
}

ScreenTask MarkdownLogic::fetch()
{
    setLoading(true);
    setProgress(0);
    const QUrl url(m_url);
    // Stays unset on a refused scheme, an exception or a status outside 200 to 299. An empty body
    // does set it, so an empty document replaces the old text while a failure does not.
    std::optional<QString> text;
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
        try {
            NM nm;
            NMOptions options;
            options.responseType = NMResponseType::bytes;
            options.maxBytes = maxBytes;
            // The callback holds a guarded pointer because it may be called when the controller no
            // longer exists.
            QPointer<MarkdownLogic> self(this);
            const NMProgress onProgress = [self](qint64 received, qint64 total) {
                if (self)
                    self->setProgress(total > 0 ? double(received) / double(total) : 0);
            };
            const NMResponse response = co_await nm.fetch(QStringLiteral("GET"), url, {}, options, onProgress);
            if (response.statusCode >= 200 && response.statusCode < 300)
                text = QString::fromUtf8(response.raw);
        } catch (const std::exception &e) {
            qInfo().noquote() << "--> markdown: " + QString::fromUtf8(e.what());
        }
    }
    setProgress(0);
    if (text) {
        m_content = *text;
        m_html = toHtml(m_content);
        Q_EMIT htmlChanged();
    }
    // Loading ends before reloaded is emitted, so a handler may call reload again at once. The
    // signal follows failures too.
    setLoading(false);
    Q_EMIT reloaded();
}

void MarkdownLogic::setProgress(double progress)
{
    // qFuzzyCompare is unsuitable when one value is 0, so both are shifted by 1.
    if (qFuzzyCompare(progress + 1, m_progress + 1))
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

namespace {

void appendOutput(const MD_CHAR *text, MD_SIZE size, void *out)
{
    // The converter delivers its output in pieces that are not null-terminated, so the size must
    // be passed on.
    static_cast<QByteArray *>(out)->append(text, qsizetype(size));
}

} // namespace

QString MarkdownLogic::toHtml(const QString &markdown)
{
    const QByteArray source = markdown.toUtf8();
    QByteArray html;
    const unsigned parser = MD_DIALECT_GITHUB | MD_FLAG_NOHTML;
    // A non-zero result means the conversion failed. Whatever was collected is then discarded and
    // the source is shown as escaped plain text.
    if (md_html(source.constData(), MD_SIZE(source.size()), appendOutput, &html, parser, 0) != 0)
        return markdown.toHtmlEscaped();
    return QString::fromUtf8(html);
}

bool MarkdownLogic::opensLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

bool MarkdownLogic::openLink(const QString &link)
{
    const QUrl url(link);
    if (!opensLink(url))
        return false;
    return QDesktopServices::openUrl(url);
}
