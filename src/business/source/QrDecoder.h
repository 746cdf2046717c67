#pragma once

#include <QImage>
#include <QString>
#include <QtPlugin>

// zxing-cpp lives in a plugin, loaded when a QR image is first read, so that a start never maps it.
class QrDecoder
{
public:
    virtual ~QrDecoder() = default;
    // The text of the QR code in `image`; empty when it holds none.
    virtual QString decode(const QImage &image) = 0;

    // The decoder, its plugin loaded on first call; throws std::runtime_error when it cannot load.
    static QrDecoder &get();
};

#define ReaderQrDecoder_iid "com.brevan.reader.QrDecoder/1"
Q_DECLARE_INTERFACE(QrDecoder, ReaderQrDecoder_iid)
