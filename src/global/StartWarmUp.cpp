#include "global/StartWarmUp.h"

#include "ui/components-shared/IconFont.h"
#include "ui/images/ResourceImageProvider.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QTextLayout>
#include <QtConcurrent>

namespace {

// The plugin a module's qmldir names ("plugin <name>" or "optional plugin <name>"); empty when none.
QString qmldirPlugin(const QString &qmldirPath)
{
    QFile qmldir(qmldirPath);
    if (!qmldir.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : qmldir.readAll().split('\n')) {
        QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 3 && words.constFirst() == "optional")
            words.removeFirst();
        if (words.size() >= 2 && words.constFirst() == "plugin")
            return QString::fromUtf8(words.at(1));
    }
    return {};
}

// The Qt modules whose plugins a start loads before its first frame: the controls in the Material
// style (which imports the basic style), the templates, the window module (the root window's) and
// the worker scripts (imported by QtQml).
constexpr const char *kFirstPageModules[] = { "QtQuick/Templates", "QtQuick/Controls", "QtQuick/Controls/Basic",
    "QtQuick/Controls/Material", "QtQuick/Controls/Material/impl", "QtQuick/Window", "QtQml/WorkerScript" };

void loadFirstPagePlugins()
{
    const QString imports = QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
    for (const char *module : kFirstPageModules) {
        const QString dir = imports + QLatin1Char('/') + QLatin1String(module);
        const QString plugin = qmldirPlugin(dir + QStringLiteral("/qmldir"));
        if (plugin.isEmpty())
            continue;
        // The engine's import asks for the same file; Qt then finds it loaded. A plugin that does
        // not load here is left to the import, which reports why.
        QPluginLoader loader(dir + QStringLiteral("/lib") + plugin + QStringLiteral(".so"));
        (void)loader.load();
    }
}

} // namespace

void StartWarmUp::begin()
{
    (void)QtConcurrent::run(loadFirstPagePlugins);
    // The home tabs ask for their icons at 22 px times the window's device pixel ratio.
    const QSize iconSize = QSize(22, 22) * qGuiApp->devicePixelRatio();
    (void)QtConcurrent::run([iconSize] {
        // The icon font first: the first page's buttons draw from it, and the UI thread waits
        // for it before it lays out the first fonts.
        (void)IconFont::ensureLoaded();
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

void StartWarmUp::layOutFirstFonts()
{
    // The first page's fonts, with the texts that load them: words of the interface's language
    // (through its fallback font where the default font lacks the script) or a Latin sign.
    struct FirstFont {
        int pixelSize;
        QFont::Weight weight;
        bool words;
    };
    static constexpr FirstFont kFonts[] = {
        { 12, QFont::Medium, true }, // the tabs' labels
        { 14, QFont::Normal, true }, // the shelf's search hint
        { 14, QFont::Medium, true }, // Material's control text
        { 12, QFont::Normal, false }, // small Latin text
        { 22, QFont::Medium, false }, // the "+" button
    };
    const QString words = QCoreApplication::translate("HomePage", "home_shelf");
    for (const FirstFont &first : kFonts) {
        QFont font = QGuiApplication::font();
        font.setPixelSize(first.pixelSize);
        font.setWeight(first.weight);
        QTextLayout layout(first.words ? words : QStringLiteral("+"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
    }
    // The toolbar's icons, once the thread pool has added their font.
    if (IconFont::ensureLoaded()) {
        QFont font(IconFont::family());
        font.setPixelSize(24);
        QTextLayout layout(QStringLiteral("menu"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
    }
}
