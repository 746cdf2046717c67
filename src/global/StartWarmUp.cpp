#include "global/StartWarmUp.h"

#include "ui/images/ResourceImageProvider.h"

#include <QDBusConnection>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTextLayout>
#include <QtConcurrent>

void StartWarmUp::begin()
{
    // The home tabs ask for their icons at 22 px times the window's device pixel ratio.
    const QSize iconSize = QSize(22, 22) * qGuiApp->devicePixelRatio();
    (void)QtConcurrent::run([iconSize] {
        // The database is set up on its first use; the style's first font query would do it on
        // the QML loader thread.
        (void)QFontDatabase::families();
        // The Material style asks for these families while its module loads; a missing one is
        // looked up among the fallbacks, which the database keeps for every thread.
        for (const QString &family : { QStringLiteral("Roboto"), QStringLiteral("Noto") }) {
            QFont font;
            font.setFamilies({ family });
            (void)QFontInfo(font).family();
        }
        // Chinese, the default interface language, falls back from the default font to a CJK one:
        // shaping a line of it fills the fallback list of that script. The font engines it loads
        // stay this thread's own (Qt caches engines per thread): some 60 KB of heap at the first
        // frame.
        QTextLayout layout(QStringLiteral("书架发现我的"), QGuiApplication::font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // The home tabs' icons (HomePage.qml) at the size the tabs ask for: at the common ratios,
        // pictures drawn at build time, else drawn from the SVG (with the SVG image plugin).
        for (const char *icon : { "shelf", "discovery", "mine" })
            ResourceImageProvider::prepare(
                QStringLiteral("qt/qml/Reader/Home/icons/%1.svg").arg(QLatin1String(icon)), iconSize);
    });
}

void StartWarmUp::connectSessionBus()
{
    (void)QtConcurrent::run([] { (void)QDBusConnection::sessionBus(); });
}
