/*
 * Finds a QR code in an image and returns its text, built as a Qt plugin so that the ZXing code is
 * reached only through the QrDecoder interface.
 */
#include "business/source/QrDecoder.h"

#include <QObject>

// Texts of the decoder as UTF-8.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace {

class QrDecodePlugin : public QObject, public QrDecoder
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderQrDecoder_iid)
    Q_INTERFACES(QrDecoder)
public:
    QString decode(const QImage &image) override
    {
        const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        // The view borrows the pixels of `gray`, which must outlive it; the stride is passed
        // because QImage pads rows to four bytes, so 101 pixels take 104.
        const ZXing::ImageView view(
            gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        return result.isValid() ? QString::fromStdString(result.text()) : QString();
    }
};

} // namespace

#include "QrDecodePlugin.moc"
