// One frame of the page curl (geometry, the page image under its clip, the flap and shadows) next
// to painting the bare page image once, at two screen sizes.
#include "SimulationCurl.h"
#include "bench/support/BenchMain.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// A page with text lines, as the reader caches it.
QImage pageImage(QSize size)
{
    QImage page(size, QImage::Format_ARGB32_Premultiplied);
    page.fill(QColor(0xF5, 0xEF, 0xDC));
    QPainter painter(&page);
    QFont font;
    font.setPixelSize(size.height() / 32);
    painter.setFont(font);
    painter.setPen(QColor(0x33, 0x33, 0x33));
    const int line = size.height() / 24;
    for (int y = line * 2; y < size.height() - line; y += line)
        painter.drawText(line, y, QStringLiteral("The quick brown fox jumps over the lazy dog, again and again."));
    return page;
}

// Mid-turn: the curl point a fifth of the width from the left edge, lifted from the bottom-right
// corner.
FlipData midTurn()
{
    FlipData data;
    data.curlX = 0.2;
    data.curlY = 0.8;
    data.startY = 0.9;
    return data;
}

void BM_BarePage(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const QImage page = pageImage(size);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    for (auto _ : state) {
        painter.drawImage(QPoint(0, 0), page);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_CurlFrame(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const QImage page = pageImage(size);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    const FlipData data = midTurn();
    for (auto _ : state) {
        // As the view's layer does each frame: clear, compute the geometry once, paint.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(target.rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const SimulationCurl curl(data, QSizeF(size));
        paintSimulationFrame(painter, curl, page, QColor(0xE8, 0xE0, 0xC8));
        benchmark::DoNotOptimize(target.constBits());
    }
}

BENCHMARK(BM_BarePage)->Args({ 1280, 800 })->Args({ 2560, 1600 })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlFrame)->Args({ 1280, 800 })->Args({ 2560, 1600 })->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    for (const char *size : { "1280/800", "2560/1600" }) {
        const std::string label = std::string("curl frame / bare page at ") + size;
        benchsupport::printRatio(label.c_str(), reporter.ns(std::string("BM_CurlFrame/") + size),
            reporter.ns(std::string("BM_BarePage/") + size), 1.5);
    }
    return status;
}
