/*
 * Ends the QR route with a decoded text, which comes either from the scanner's detected signal or
 * from a picked image. The camera runs from onReady until onClose, or until the scanner stops by
 * itself after a find.
 */
#include "ui/sources/QrLogic.h"

#include "business/source/SourceService.h"
#include "common/Tr.h"
#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "router/Router.h"
#include "ui/components-shared/Toast.h"

QrLogic::QrLogic(QObject *parent)
    : ScreenController(parent)
    , m_title(Tr::text(QStringLiteral("common_qr")))
{
    connect(&m_scanner, &QrScanner::detected, this, [this](const QString &text) {
        // A code may still arrive after the page has closed; popping then would end another route.
        if (!isClosed())
            Router::instance().pop(text);
    });
}

void QrLogic::onClose()
{
    m_scanner.stop();
}

void QrLogic::onReady()
{
    Router &router = Router::instance();
    // The camera starts only when the route on top is the QR page itself.
    const auto top = router.top();
    if (!top || R::baseName(top->name) != QLatin1String("/qr"))
        return;
    m_scanner.start();
    const QString title = router.arguments(top->id).toString();
    if (!title.isEmpty() && title != m_title) {
        m_title = title;
        Q_EMIT titleChanged();
    }
}

bool QrLogic::pickImage(const QUrl &file)
{
    const QString text = SourceService::decodeQr(file.isLocalFile() ? file.toLocalFile() : file.toString());
    if (text.isEmpty()) {
        Toast::instance()->error(Tr::text(QStringLiteral("source_parseError")));
        return false;
    }
    Router::instance().pop(text);
    return true;
}
