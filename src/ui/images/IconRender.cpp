// Build tool: draws an SVG picture at square pixel sizes into PNG files,
//   reader_icon_render <in.svg> <out base> <size>...   writes "<out base>@<size>x<size>.png".
// It draws through the SVG image plugin as `ResourceImageProvider` does, so its pictures are the
// provider's own at those sizes.
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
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
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(args.at(1)), qPrintable(reader.errorString()));
            return 1;
        }
        const QString out = QStringLiteral("%1@%2x%2.png").arg(args.at(2)).arg(side);
        QImageWriter writer(out, "png");
        writer.setCompression(9);
        if (!writer.write(image)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(out), qPrintable(writer.errorString()));
            return 1;
        }
    }
    return 0;
}
