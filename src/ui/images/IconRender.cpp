// Build tool: draws an SVG picture at square pixel sizes into files of raw pixels,
//   reader_icon_render <in.svg> <out base> <size>...   writes "<out base>@<size>x<size>.rgba",
// each the picture's rows of premultiplied RGBA bytes, top to bottom. It draws through the SVG
// image plugin as `ResourceImageProvider` does, so its pictures are the provider's own at those
// sizes.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSize>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: %s <in.svg> <out base> <size>...\n", argv[0]);
        return 2;
    }
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int side = args.at(i).toInt(&ok);
        if (!ok || side <= 0) {
            std::fprintf(stderr, "bad size: %s\n", qPrintable(args.at(i)));
            return 2;
        }
        QImageReader reader(args.at(1)); // by its suffix, as the provider reads it
        reader.setScaledSize(QSize(side, side));
        const QImage image = reader.read().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        if (image.isNull()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(args.at(1)), qPrintable(reader.errorString()));
            return 1;
        }
        QFile out(QStringLiteral("%1@%2x%2.rgba").arg(args.at(2)).arg(side));
        bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int y = 0; written && y < image.height(); ++y)
            written = out.write(reinterpret_cast<const char *>(image.constScanLine(y)), qint64(side) * 4) == side * 4;
        if (!written || !out.flush()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(out.fileName()), qPrintable(out.errorString()));
            return 1;
        }
    }
    return 0;
}
