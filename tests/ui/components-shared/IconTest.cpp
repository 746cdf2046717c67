#include "tests/ui/components-shared/QmlTestUtil.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/BookItem.h"
#include "ui/components-shared/IconFont.h"

#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTextLayout>

#include <set>

namespace {

// The icon names the interface's QML asks for: the string literals of `name:` and `iconName:`
// bindings, the hub's `icon:` entries and the chapter rows' `mark:`.
std::set<QString> iconNamesInSources()
{
    static const QRegularExpression binding(QStringLiteral(
        R"re((?:\bIcon\s*\{[^}]*?(?<![.\w])name|(?<![.\w])iconName|(?<![.\w])icon|(?<![.\w])mark)\s*:([^\n;},]*))re"));
    static const QRegularExpression literal(QStringLiteral(R"re("([a-z0-9_]+)")re"));
    std::set<QString> names;
    QDirIterator files(
        QStringLiteral(READER_QML_SOURCE_DIR), { QStringLiteral("*.qml") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = binding.globalMatch(text); match.hasNext();) {
            const QString expression = match.next().captured(1);
            for (auto name = literal.globalMatch(expression); name.hasNext();)
                names.insert(name.next().captured(1));
        }
    }
    return names;
}

// The glyphs a line of text in the icon font is shaped to.
qsizetype glyphCount(const QString &text)
{
    QFont font(IconFont::family());
    font.setPixelSize(24);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype count = 0;
    for (const QGlyphRun &run : layout.glyphRuns())
        count += run.glyphIndexes().size();
    return count;
}

} // namespace

TEST(IconFontTest, EveryNameTheInterfaceUsesIsOneGlyph)
{
    ASSERT_TRUE(IconFont::ensureLoaded());
    ASSERT_TRUE(QFontDatabase::families().contains(IconFont::family()));
    const std::set<QString> names = iconNamesInSources();
    // The sources are found and read: the back arrow is on most pages.
    ASSERT_TRUE(names.count(QStringLiteral("arrow_back"))) << names.size();
    for (const QString &name : names)
        EXPECT_EQ(glyphCount(name), 1) << "not an icon of the font: " << name.toStdString();
    // The book and group menus name theirs in code.
    Book book;
    for (const qint64 group : { 0, 1 })
        for (const bool shown : { false, true })
            for (const MenuEntry &entry : groupMenuItems(group, shown))
                EXPECT_EQ(glyphCount(entry.icon), 1) << entry.value.toStdString();
    for (const int canUpdate : { 0, 1 }) {
        book.canUpdate = canUpdate;
        for (const MenuEntry &entry : BookItem::shelfMenuItems(book))
            EXPECT_EQ(glyphCount(entry.icon), 1) << entry.value.toStdString();
    }
    // A name the font lacks is drawn letter by letter.
    EXPECT_GT(glyphCount(QStringLiteral("no_such_icon")), 1);
}

TEST(IconFontTest, IconsTakeTheirButtonsLookAndText)
{
    AppTranslation::install();
    AppTheme::install();
    auto engine = makeEngine();
    WarningCollector warnings;
    auto window = createFromText(*engine, R"(
        import QtQuick
        import QtQuick.Controls
        import QtQuick.Controls.Material
        import Reader.Shared
        Window {
            width: 360; height: 200; visible: true
            Material.foreground: "#102030"
            Column {
                ToolButton { objectName: "on"; Accessible.name: "Close"; contentItem: Icon { name: "close" } }
                ToolButton { objectName: "off"; enabled: false; contentItem: Icon { name: "close" } }
                Button { objectName: "text"; text: "Refresh"; contentItem: IconText { iconName: "refresh" } }
            }
        }
    )");
    ASSERT_TRUE(window);
    auto *on = findNamed<QQuickItem>(window.get(), "on");
    auto *off = findNamed<QQuickItem>(window.get(), "off");
    auto *withText = findNamed<QQuickItem>(window.get(), "text");
    ASSERT_TRUE(on && off && withText);
    auto *icon = on->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(icon);
    // One glyph of the icon font's em square, not the name spelled out.
    EXPECT_NEAR(icon->implicitWidth(), 24, 2);
    EXPECT_EQ(icon->property("color").value<QColor>(), QColor("#102030"));
    auto *dimmed = off->property("contentItem").value<QQuickItem *>();
    EXPECT_NE(dimmed->property("color").value<QColor>(), QColor("#102030"));
    // The icon and text contents show the button's own text, in its font, beside the icon.
    auto *contents = withText->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(contents);
    const QString buttonFont = withText->property("font").value<QFont>().family();
    bool shown = false;
    for (QQuickItem *child : contents->childItems().constFirst()->childItems())
        if (child->property("text").toString() == QLatin1String("Refresh"))
            shown = child->property("font").value<QFont>().family() == buttonFont;
    EXPECT_TRUE(shown);
    EXPECT_GT(contents->implicitWidth(), icon->implicitWidth());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}
