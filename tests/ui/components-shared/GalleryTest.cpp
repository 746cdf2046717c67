/*
 * Renders one QML window of shared widgets and saves it as PNG files, one for each pairing of
 * light or dark theme with zh_CN or en_US. The test builds its models in C++, passes four of them
 * to the window as initial properties and puts the table of contents logic in the
 * ControllerRegistry. It then changes the global preferences between grabs of the same window. No
 * picture is compared with a reference: the checks cover loading, exposure, settling, grabbing and
 * saving.
 */
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/BookItem.h"
#include "ui/components-shared/FilterModel.h"
#include "ui/components-shared/FormLogic.h"
#include "ui/components-shared/TocLogic.h"
#include "ui/images/NetImageProvider.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds a book with most of its text fields filled and 5000 chapters, enough for a long list.
// Even chapter numbers get Chinese titles and odd ones English, so both scripts show side by side
// whatever the locale.
std::shared_ptr<Book> galleryBook()
{
    auto book = std::make_shared<Book>();
    book->name = QStringLiteral("山海经");
    book->author = QStringLiteral("佚名");
    book->kind = QStringLiteral("神话,志怪,地理");
    book->intro = QStringLiteral("A book of mountains and seas, of strange beasts and far lands.");
    book->origin = QStringLiteral("https://books.example.com");
    book->originName = QStringLiteral("Example Books");
    book->latestChapterTitle = QStringLiteral("第十八卷 海内经");
    book->totalChapterNum = 18;
    book->durChapterIndex = 4;
    book->lastCheckCount = 2;
    book->sourceWeight = -2;
    for (int i = 0; i < 5000; ++i) {
        auto c = std::make_shared<Chapter>();
        c->title = i % 2 ? QStringLiteral("Chapter %1 The long road").arg(i) : QStringLiteral("第%1章 山经").arg(i);
        c->url = QStringLiteral("c%1").arg(i);
        // Chapters 0, 1 and 2 count as read; isGain is 0 for chapters 0, 3, 6 and so on.
        c->isRead = i < 3 ? 1 : 0;
        c->isGain = i % 3 ? 1 : 0;
        book->chapters << c;
    }
    book->durChapterIndex = 2;
    return book;
}

} // namespace

// The gallery of every shared widget, grabbed light and dark in Chinese and English.
TEST(GalleryTest, GrabTheGallery)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "READER_GRAB_DIR not set";
    QDir().mkpath(dir);
    FsEntities::initDirsSync();
    AppTranslation::install();
    AppTheme::install();
    auto engine = makeEngine();
    engine->addImageProvider(NetImageProvider::kId, new NetImageProvider);

    auto *toc = new TocLogic;
    ControllerRegistry::instance().put(toc, QStringLiteral("gallery_toc"));
    auto book = galleryBook();
    toc->setBook(book);
    toc->scrollToCurrent();
    BookItem item(book);
    // A copy, so that clearing the author and chapters here leaves the first book's data as it
    // was.
    auto plain = std::make_shared<Book>(*book);
    plain->name = QStringLiteral("The Long Road Home");
    plain->author.clear();
    plain->chapters.clear();
    BookItem plainItem(plain);
    FilterModel filters(std::make_shared<QList<FilterGroup>>(QList<FilterGroup> {
        { "common_reset", "b", { { "common_pin", "a" }, { "common_unpin", "b" }, { "common_export", "c" } } },
        { "common_cancel", "", { { "common_delete", "d" }, { "book_cache", "e" } } } }));
    SiteFormLogic site(std::make_shared<Site>());
    site.commit(); // shows the field messages
    // These objects live on the stack, so the QML engine must not garbage collect them; explicit
    // C++ ownership rules that out.
    for (QObject *o : std::initializer_list<QObject *> { &item, &plainItem, &filters, &site })
        QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);

    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/test/Gallery.qml")));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    // The window is declared after the models and the engine, so it is destroyed before them and
    // its bindings never outlive the objects they read.
    std::unique_ptr<QObject> window(component.createWithInitialProperties(
        { { "book", QVariant::fromValue(&item) }, { "plainBook", QVariant::fromValue(&plainItem) },
            { "filters", QVariant::fromValue(&filters) }, { "site", QVariant::fromValue(&site) } }));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    auto *win = qobject_cast<QQuickWindow *>(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
    struct Shot {
        const char *name;
        ThemeMode mode;
        LocaleId locale;
    };
    // Each row sets both theme and locale, so no shot depends on the one before it. The name
    // becomes the file name, as in gallery-dark-zh_CN.png.
    for (const Shot &s : std::vector<Shot> { { "gallery-light-zh_CN", ThemeMode::light, { "zh", "CN" } },
             { "gallery-dark-zh_CN", ThemeMode::dark, { "zh", "CN" } },
             { "gallery-light-en_US", ThemeMode::light, { "en", "US" } },
             { "gallery-dark-en_US", ThemeMode::dark, { "en", "US" } } }) {
        PrefsSystem::themeMode(s.mode);
        PrefsSystem::locale(s.locale);
        item.refresh();
        plainItem.refresh();
        EXPECT_TRUE(waitSettled(win)); // the scroll to the current chapter and the slide-in
        const QImage image = win->grabWindow();
        // A null image ends the whole test, while a failed settle or save is only recorded and the
        // remaining looks are still grabbed.
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir + QLatin1Char('/') + QLatin1String(s.name) + QStringLiteral(".png")));
    }
}
