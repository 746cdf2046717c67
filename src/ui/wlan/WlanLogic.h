#pragma once

#include "router/ScreenController.h"

#include <QImage>
#include <QQmlEngine>
#include <QString>

// The WLAN page: starts and stops the transfer server, shows its link and a QR code of it.
class WlanLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(bool running READ running NOTIFY runningChanged FINAL)
    Q_PROPERTY(QString link READ link NOTIFY linkChanged FINAL)
    Q_PROPERTY(QString qrImage READ qrImage NOTIFY qrImageChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
public:
    explicit WlanLogic(QObject *parent = nullptr);

    bool running() const;
    QString link() const { return m_link; }
    // A data URL of the QR code's PNG; empty when there is none.
    QString qrImage() const { return m_qrImage; }
    // Why the last start failed; empty otherwise.
    QString error() const { return m_error; }

    Q_INVOKABLE void toggleServer();
    Q_INVOKABLE void copyServerAddress();

    // A 200 x 200 QR code of `text` without margin, dark modules in `ink` on `paper`; null when
    // the text cannot be encoded.
    static QImage qrCode(const QString &text, const QColor &ink, const QColor &paper);

Q_SIGNALS:
    void runningChanged();
    void linkChanged();
    void qrImageChanged();
    void errorChanged();

protected:
    void onReady() override;

private:
    void setup();
    void generateQrCode();

    QString m_link;
    QString m_qrImage;
    QString m_error;
};

namespace WlanRoutes {
// Points "/wlan" at its page and the server at its API and its questions to the user.
void install();
} // namespace WlanRoutes
