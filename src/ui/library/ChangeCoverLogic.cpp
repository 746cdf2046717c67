/*
 * Lets the user pick a cover for a book, from a search of the stored sources by the book's name or
 * from the local image folder. Results reach the page through the searcher's signal and callback,
 * and rebuild() copies them into the lists for exact and for all matches; file events refresh the
 * local names. A choice ends in change(), which hands the text back as the result of the route.
 * The search is paused before the page is left.
 */
#include "ui/library/ChangeCoverLogic.h"

#include "ui/components-shared/AppTranslation.h"

#include "ui/library/ResultLogic.h"

#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "common/Async.h"
#include "common/Tr.h"
#include "event/AppEvents.h"
#include "fs/Folder.h"
#include "fs/PathGuard.h"
#include "router/RouteTable.h"
#include "router/Router.h"
#include "ui/components-shared/Toast.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

ChangeCoverLogic::ChangeCoverLogic(QString book, QString cover, QObject *parent)
    : ScreenController(parent)
    , m_keyword(book.trimmed())
    , m_cover(std::move(cover))
{
    m_updates = connect(&m_searcher, &Searcher::updated, this, &ChangeCoverLogic::rebuild);
    // The tab labels are texts of the current language.
    connect(AppTranslation::instance(), &AppTranslation::localeChanged, this, [this] { m_changes.update(); });
    m_changes.reset();
}

ChangeCoverLogic::~ChangeCoverLogic() = default;

// Starts with an empty name and cover; onReady() fills them from the route's parameters.
ChangeCoverLogic::ChangeCoverLogic(QObject *parent)
    : ChangeCoverLogic({}, {}, parent)
{
    m_fromRoute = true;
}

void ChangeCoverLogic::onReady()
{
    Router &router = Router::instance();
    // The name is checked so that the parameters of some other route on top are not taken for this
    // page's own.
    if (const auto top = router.top(); m_fromRoute && top && R::baseName(top->name) == QLatin1String("/changeCover")) {
        const QVariantMap parameters = router.parameters(top->id);
        m_keyword = parameters.value(QStringLiteral("book")).toString().trimmed();
        m_cover = parameters.value(QStringLiteral("cover")).toString();
        m_changes.update();
    }
    // importImages() relies on this too: it fires a FileEvent and leaves the listing to
    // loadImages().
    m_subscriptions.push_back(Event::bus().on<FileEvent>([this](const FileEvent &) { loadImages(); }));
    loadImages();
    start();
}

ScreenTask ChangeCoverLogic::start()
{
    std::vector<BookSource> stored = co_await Dbm::source()->gets();
    std::vector<Searcher::SourcePtr> sources;
    for (BookSource &s : stored)
        sources.push_back(std::make_shared<BookSource>(std::move(s)));
    // The callback does not keep the page alive and does nothing once it is gone.
    QPointer<ChangeCoverLogic> self(this);
    // Named before the co_await (g++ 12 destroys a lambda written inside it twice).
    std::function<void()> onResults = [self] {
        if (self)
            self->onResults();
    };
    co_await m_searcher.start(m_keyword, std::move(onResults), std::move(sources));
    rebuild();
}

void ChangeCoverLogic::onClose()
{
    // Disconnected first, so that nothing signalled during dispose() rebuilds a closing page.
    disconnect(m_updates);
    m_searcher.dispose();
    m_subscriptions.clear();
}

// Moves to the exact matches as soon as there are some, but not after touchTab() has recorded a
// choice by the user.
void ChangeCoverLogic::onResults()
{
    rebuild();
    if (!m_tabTouched && !m_searcher.exactBooks().empty() && m_tabIndex != 0)
        setTabIndex(0);
}

void ChangeCoverLogic::rebuild()
{
    m_exact.sync(m_searcher.exactBooks());
    m_all.sync(m_searcher.books());
    m_changes.update();
}

// Accepts 0 to 2, the positions in tabLabels(). It leaves m_tabTouched alone, so the automatic
// move does not count as the user's choice.
void ChangeCoverLogic::setTabIndex(int index)
{
    if (index == m_tabIndex || index < 0 || index > 2)
        return;
    m_tabIndex = index;
    Q_EMIT tabIndexChanged();
}

void ChangeCoverLogic::touchTab(int index)
{
    m_tabTouched = true;
    setTabIndex(index);
}

// The order fixes the tab numbers: 0 exact matches, 1 all matches, 2 local images. With three
// local images the last label ends in "(3)".
QStringList ChangeCoverLogic::tabLabels() const
{
    auto label = [](const char *key, qsizetype count) -> QString {
        return Tr::text(QLatin1String(key)) + QStringLiteral("(%1)").arg(count);
    };
    return { label("search_hint", qsizetype(m_searcher.exactBooks().size())),
        label("search_all", qsizetype(m_searcher.books().size())), label("common_local", m_images.size()) };
}

QString ChangeCoverLogic::progressText() const
{
    return ResultLogic::progressTextOf(m_searcher);
}

bool ChangeCoverLogic::searching() const
{
    return ResultLogic::searchingOf(m_searcher);
}

void ChangeCoverLogic::change(const QString &text)
{
    m_searcher.pause();
    rebuild();
    // Popped last, as this can end the page.
    Router::instance().pop(text);
}

// Tab 0 reads the exact matches and any other number the full list; a row without a book changes
// nothing.
void ChangeCoverLogic::pickResult(int tab, int row)
{
    // A result without a cover gives an empty text, which clears the custom cover.
    if (const auto book = (tab == 0 ? m_exact : m_all).bookAt(row))
        change(book->coverUrl);
}

void ChangeCoverLogic::reload()
{
    Async::detach(m_searcher.reload());
}

void ChangeCoverLogic::back()
{
    m_searcher.pause();
    // Popped without a value, unlike change(), where even an empty text is an answer.
    Router::instance().pop();
}

// Goes by the suffix in any case, so "A.PNG" is listed. The sorting by name lets loadImages()
// compare two listings directly.
QStringList ChangeCoverLogic::imageNames(const QString &folder)
{
    static const QStringList kExtensions { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("wbmp"), QStringLiteral("webp") };
    QStringList names;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        if (kExtensions.contains(file.suffix().toLower()))
            names.append(file.fileName());
    }
    return names;
}

void ChangeCoverLogic::loadImages()
{
    QStringList names;
    try {
        names = imageNames(Folder::image().directory());
    } catch (...) {
        // A folder that cannot be made lists no image.
    }
    // Every file event leads here, whatever was imported, so an unchanged list is not announced.
    if (names == m_images)
        return;
    m_images = std::move(names);
    Q_EMIT imagesChanged();
    m_changes.update();
}

// Handles each file by itself: a failure shows a message and the rest go on. Returns how many were
// taken.
int ChangeCoverLogic::importImages(const QList<QUrl> &files)
{
    int taken = 0;
    QString folder;
    try {
        folder = Folder::image().directory();
    } catch (...) {
        Toast::instance()->error(Tr::text(QStringLiteral("common_failure")));
        return 0;
    }
    for (const QUrl &url : files) {
        const QString source = url.isLocalFile() ? url.toLocalFile() : url.toString();
        const QString name = QFileInfo(source).fileName();
        const auto target = PathGuard::inside(folder, name);
        QImageReader reader(source);
        const bool readable = QFileInfo(source).isFile() && reader.canRead();
        // True when the picked file already lies in the folder; it then counts as taken and is
        // left untouched, as removing the target would delete the source. Two missing files also
        // compare equal, but readable rules them out.
        const bool same = target && QFileInfo(*target).canonicalFilePath() == QFileInfo(source).canonicalFilePath();
        // QFile::copy does not overwrite, so an existing target is removed first, and only after
        // the source has proved readable.
        if (target && readable
            && (same || ((!QFileInfo::exists(*target) || QFile::remove(*target)) && QFile::copy(source, *target))))
            ++taken;
        else
            Toast::instance()->error(Tr::text(QStringLiteral("common_failure")) + QStringLiteral(": ") + name);
    }
    // One event for the whole batch, and none when nothing was taken.
    if (taken > 0)
        Event::bus().fire(FileEvent(folder, ImportType::image));
    return taken;
}
