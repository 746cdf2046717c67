/*
 * Mirrors the shared transfer server's state into the properties the page binds to. A change of
 * the running state, the page becoming ready and a toggle all end in setup(), which takes the
 * server's current link and draws the QR code from it. The link, QR image and error signals go out
 * only when the stored value differs, so repeating setup() costs another encoding but no second
 * signal.
 */
#include "ui/wlan/WlanLogic.h"

#include "business/model/Feeds.h"
#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/wlan/TransferApi.h"
#include "ui/wlan/TransferServer.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

#include <qrencode.h>

#include <memory>

WlanLogic::WlanLogic(QObject *parent)
    : ScreenController(parent)
{
    connect(&TransferServer::shared(), &TransferServer::runningChanged, this, [this] {
        Q_EMIT runningChanged();
        setup();
    });
}

bool WlanLogic::running() const
{
    return TransferServer::shared().running();
}

void WlanLogic::onReady()
{
    setup();
}

void WlanLogic::setup()
{
    const QString link = TransferServer::shared().link();
    if (link != m_link) {
        m_link = link;
        Q_EMIT linkChanged();
    }
    generateQrCode();
}

void WlanLogic::generateQrCode()
{
    // Stays empty while the server is stopped, as the link is empty then, and that takes the old
    // code off the page.
    QString url;
    if (!m_link.isEmpty()) {
        const QImage image = qrCode(m_link, AppTheme::instance()->primary(), AppTheme::instance()->onPrimary());
        if (!image.isNull()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            url = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
        }
    }
    if (url != m_qrImage) {
        m_qrImage = url;
        Q_EMIT qrImageChanged();
    }
}

void WlanLogic::toggleServer()
{
    TransferServer &server = TransferServer::shared();
    // Starts empty, so a stop or a successful start also clears the message of an earlier failure.
    QString error;
    if (server.running()) {
        server.stop();
    } else {
        try {
            server.start();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
            Toast::instance()->error(error);
        }
    }
    if (error != m_error) {
        m_error = error;
        Q_EMIT errorChanged();
    }
    setup();
}

void WlanLogic::copyServerAddress()
{
    if (m_link.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_link);
    Toast::instance()->toast(QStringLiteral("已复制到剪贴板"));
}

QImage WlanLogic::qrCode(const QString &text, const QColor &ink, const QColor &paper)
{
    const QByteArray data = text.toUtf8();
    // Version 0 lets the library pick the smallest code that holds the text; the deleter frees it
    // on every way out.
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeString(data.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!code)
        return {};
    const int n = code->width;
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(paper);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // A code 29 modules wide gets cells of 200 / 29, about 6.9 pixels; fractional rectangles keep
    // rounding from adding up across a row.
    const double cell = 200.0 / n;
    // Modules lie row by row, one byte each. Only the lowest bit tells dark from light, so the
    // others are masked off.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                p.drawRect(QRectF(x * cell, y * cell, cell, cell));
    return image;
}

namespace WlanRoutes {

void install()
{
    R::setPage<WlanLogic>(QStringLiteral("/wlan"), QStringLiteral("qrc:/qt/qml/Reader/Wlan/WlanPage.qml"),
        [] { ControllerRegistry::instance().lazyPut<WlanLogic>([] { return new WlanLogic; }); });
    TransferApi::install(TransferServer::shared());
    // Journeys run beside each other: they name a port of their own.
    if (qEnvironmentVariableIsSet("READER_TRANSFER_PORT"))
        TransferServer::listenPort = quint16(qEnvironmentVariableIntValue("READER_TRANSFER_PORT"));
}

} // namespace WlanRoutes
