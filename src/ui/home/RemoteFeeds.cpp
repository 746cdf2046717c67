/*
 * Fetches a feed in three stages, download, parse and convert; a failure in the first two gives
 * none, a failure in the third an empty list.
 */
#include "ui/home/RemoteFeeds.h"

#include "business/network/NM.h"
#include "core/BoundedJson.h"
#include "window/MyWindow.h"

#include <QDebug>
#include <QUrl>

namespace RemoteFeeds {

QCoro::Task<std::optional<QList<DialogOptions>>> fetch(QString url, QString label)
{
    // The first frame comes first: the first request of a run sets up the TLS library.
    co_await MyWindow::afterFirstFrame();
    NMOptions options;
    options.responseType = NMResponseType::bytes;
    // Declared outside the try block, so the bytes outlive the NM object and its response.
    QByteArray body;
    try {
        NM nm;
        const NMResponse response = co_await nm.fetch(QStringLiteral("GET"), QUrl(url), {}, options);
        body = response.raw;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    const std::optional<ojson> list = BoundedJson::parse(body);
    if (!list || !list->is_array())
        co_return std::nullopt;
    QList<DialogOptions> all;
    try {
        for (const ojson &item : *list)
            all << DialogOptions::fromJson(item);
    } catch (const std::exception &e) {
        qInfo().noquote() << label + QStringLiteral(" error: ") + QString::fromUtf8(e.what());
        // One unreadable entry also drops those read before it, so the caller gets a whole feed or
        // no entries.
        all.clear();
    }
    co_return all;
}

} // namespace RemoteFeeds
