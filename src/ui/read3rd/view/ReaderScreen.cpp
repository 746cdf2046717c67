/*
 * Connects one open reader to its QML page. ReaderScreen takes a Reader3rdLogic, relays its
 * signals into one queued refresh, answers the views' questions about book, theme, bars and
 * preferences, and passes their input back as panel, slider and action calls. For the reader's
 * page tiles it builds QML views, each holding a ReaderPageModel, and it owns those views until
 * the logic is replaced or the screen goes. ReaderColumnItem paints one text column of such a page
 * and repaints on each refresh; its hit testing, caret and painting share the same line boxes and
 * vertical squeeze. Most getters work without a logic and then answer with a neutral value.
 */
#include "ui/read3rd/view/ReaderScreen.h"

#include "ui/read3rd/PanelColors.h"
#include "ui/read3rd/engine/ReaderPainter.h"
#include "ui/read3rd/engine/ReaderThemeStyles.h"

#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Async.h"
#include "common/Version.h"
#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "router/Router.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Used by contentFontSize() when there is no logic or the theme has no whole-number content size.
constexpr int kDefaultFontSize = 20;

// Compares the name with that of each enum value from 0 up to color; values above color are not
// searched. An unknown name gives none.
ReadPanel panelOfName(const QString &name)
{
    for (int i = 0; i <= int(ReadPanel::color); ++i)
        if (readPanelName(ReadPanel(i)) == name)
            return ReadPanel(i);
    return ReadPanel::none;
}

// A section the theme cannot resolve, or one without a colour, gives an invalid QColor, which
// callers test with isValid().
QColor themeColor(const ReaderTheme &theme, bool dark, const QString &section)
{
    try {
        return ReaderThemeExt::getTextStyle(theme, section, dark).color.value_or(QColor());
    } catch (const ReaderThemeError &) {
        return {};
    }
}

} // namespace

// --- ReaderPageModel

ReaderPageModel::ReaderPageModel(ReaderPageData page, QObject *parent)
    : QObject(parent)
    , m_page(std::move(page))
{
}

// The strings are what QML compares against. Content leaves the switch and shares the final
// return, so there is no default branch to hide a newly added enum value from the compiler's
// warning.
QString ReaderPageModel::fabric() const
{
    switch (m_page.fabric) {
    case BookFabric::cover:
        return QStringLiteral("cover");
    case BookFabric::backCover:
        return QStringLiteral("backCover");
    case BookFabric::content:
        break;
    }
    return QStringLiteral("content");
}

QString ReaderPageModel::state() const
{
    switch (m_page.state) {
    case ReaderPageState::loading:
        return QStringLiteral("loading");
    case ReaderPageState::error:
        return QStringLiteral("error");
    case ReaderPageState::normal:
        break;
    }
    return QStringLiteral("normal");
}

QStringList ReaderPageModel::imageUrls() const
{
    QStringList urls;
    for (const ImageRef &image : m_page.imageList())
        urls << image.url;
    return urls;
}

// --- ReaderColumnItem

ReaderColumnItem::ReaderColumnItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// The item follows one screen at a time. Its refreshed signal is the trigger that repaints the
// column when text, theme, selection or speech progress changed without a new page or column being
// set.
void ReaderColumnItem::setScreen(ReaderScreen *screen)
{
    if (m_screen == screen)
        return;
    // Drops the link to the former screen first, otherwise that screen would go on repainting this
    // item.
    disconnect(m_screenConnection);
    m_screen = screen;
    if (screen)
        m_screenConnection = connect(screen, &ReaderScreen::refreshed, this, [this] { update(); });
    update();
    Q_EMIT screenChanged();
}

void ReaderColumnItem::setPage(ReaderPageModel *page)
{
    if (m_page == page)
        return;
    m_page = page;
    update();
    Q_EMIT pageChanged();
}

// Accepts any number: lines() checks the range when it reads, so page and column may be set in
// either order.
void ReaderColumnItem::setColumn(int column)
{
    if (m_column == column)
        return;
    m_column = column;
    update();
    Q_EMIT columnChanged();
}

void ReaderColumnItem::setOverlap(bool overlap)
{
    if (m_overlap == overlap)
        return;
    m_overlap = overlap;
    update();
    Q_EMIT overlapChanged();
}

// The lines of the chosen column, or an empty list without a page or with a column outside the
// page's list. Painting, measuring and hit testing all start from here.
QList<ReaderLine> ReaderColumnItem::lines() const
{
    if (!m_page)
        return {};
    const ReaderColumns columns = m_page->page().columnList();
    return m_column >= 0 && m_column < columns.size() ? columns.at(m_column) : QList<ReaderLine>();
}

// Text may run over the available height by up to one font size before it is squeezed; beyond that
// it is scaled to the height plus one font size. With 800 available and size 20, a text of 820
// stays at 1, while 830 gives 820 / 830, about 0.988.
double ReaderColumnItem::overlapScale(double textHeight, double available, int fontSize)
{
    if (textHeight <= 0 || textHeight - available <= fontSize)
        return 1;
    return (available + fontSize) / textHeight;
}

// The vertical scale shared by paint(), offsetAt() and caretAt(). All three must use it, or taps
// and the caret would drift away from the painted lines further down the column.
double ReaderColumnItem::squeeze() const
{
    if (!m_overlap || !m_screen)
        return 1;
    double h = 0;
    // Adds the justification gap of each line to its height, as both take up room in the column.
    for (const ReaderLine &line : lines())
        h += line.height + line.justifyLine;
    return overlapScale(h, height(), m_screen->contentFontSize());
}

// Boxes in unsqueezed coordinates, laid out with the same lines, theme, origin and width that
// paint() passes on. Callers apply squeeze() themselves.
QList<ReaderLineBox> ReaderColumnItem::boxes() const
{
    Reader3rdLogic *logic = m_screen ? m_screen->logic() : nullptr;
    if (!logic)
        return {};
    return ReaderPainter::lineBoxes(lines(), logic->themes()->theme(), QPointF(0, 0), width());
}

// Turns a point on the item into a text offset by undoing the squeeze: at scale 0.5 a tap at y 100
// is looked up at y 200.
std::optional<qsizetype> ReaderColumnItem::offsetAt(QPointF point) const
{
    // Squeezed from the top centre: only heights shrink.
    return ReaderPainter::offsetAt(boxes(), QPointF(point.x(), point.y() / squeeze()));
}

// A caret rectangle of zero width in item coordinates, or a null rectangle when no line of this
// column holds the offset.
QRectF ReaderColumnItem::caretAt(qsizetype offset) const
{
    const double scale = squeeze();
    for (const ReaderLineBox &box : boxes()) {
        // Both ends of a range count as inside, so an offset where one line ends and the next
        // begins gets its caret on the earlier line. Lines without edges have no x to offer and
        // are passed over.
        if (offset < box.range.start || offset > box.range.end || box.edges.isEmpty())
            continue;
        // The edges are indexed from the line's own start: in a line starting at offset 40, offset
        // 43 reads edge 3.
        const double x = box.left + box.edges.at(offset - box.range.start);
        return QRectF(x, box.bandTop * scale, 0, box.band * scale);
    }
    return {};
}

void ReaderColumnItem::paint(QPainter *painter)
{
    Reader3rdLogic *logic = m_screen ? m_screen->logic() : nullptr;
    const QList<ReaderLine> column = lines();
    if (!logic || column.isEmpty())
        return;
    ReaderPaintOptions options;
    const int highlight = m_screen->highlightOf(m_page->chapterUrl());
    // A negative value means this chapter has no spoken position, and the option is then left
    // unset.
    if (highlight >= 0)
        options.highlight = highlight;
    options.keyword = logic->search()->ftsKeyword();
    const QColor text = m_screen->textColor();
    // An invalid theme colour must not reach the painter, so black stands in for it.
    options.defaultColor = text.isValid() ? text : QColor(Qt::black);
    const Read3rdGesture::TextSelection &selection = logic->gestures()->selection();
    // The selection belongs to one chapter, and its offsets would mark unrelated text on a page of
    // another.
    if (!selection.isEmpty() && selection.chapterUrl == m_page->chapterUrl()) {
        options.selection = selection.range();
        options.selectionColor = selectionColor();
    }
    const double scale = squeeze();
    if (scale < 1) {
        // Squeezed from the top centre.
        painter->translate(width() / 2, 0);
        // Only y shrinks. The x scale is 1, so x positions stay as laid out and offsetAt() and
        // caretAt() need to correct y alone.
        painter->scale(1, scale);
        painter->translate(-width() / 2, 0);
    }
    ReaderPainter::paintColumn(*painter, column, logic->themes()->theme(), QPointF(0, 0), width(), options);
}

// The platform's highlight colour, or mid grey if the palette has none, made 40% opaque so that
// what lies beneath still shows.
QColor ReaderColumnItem::selectionColor()
{
    QColor color = QGuiApplication::palette().color(QPalette::Highlight);
    if (!color.isValid())
        color = QColor(128, 128, 128);
    color.setAlphaF(0.4F);
    return color;
}

// --- ReaderScreen

ReaderScreen::ReaderScreen(QObject *parent)
    : QObject(parent)
    , m_prefListener(Prefs::instance().box.listen([this] { notifyLater(); }))
{
    m_changes.reset();
}

// The preference listener captures this and has to be removed before the screen is gone. detach()
// then takes the page factory, which also captures this, back from the logic.
ReaderScreen::~ReaderScreen()
{
    Prefs::instance().box.removeListener(m_prefListener);
    detach();
}

void ReaderScreen::registerRoute()
{
    R::setPage(
        QStringLiteral("/read3rd"), kPageUrl,
        [] {
            auto &registry = ControllerRegistry::instance();
            // Read while the route's binding runs and captured by value, so the factory uses this
            // route's arguments and parameters whichever owner is current when it is called.
            const int route = registry.currentOwner;
            registry.lazyPut<Reader3rdLogic>([route] {
                Router &router = Router::instance();
                return new Reader3rdLogic(router.arguments(route), router.parameters(route));
            });
        },
        [] { return ControllerRegistry::instance().findObject<Reader3rdLogic>(); });
}

// An object of another type casts to null, which detaches the present logic just as passing null
// does.
void ReaderScreen::setLogicObject(QObject *logic)
{
    attach(qobject_cast<Reader3rdLogic *>(logic));
}

// A logic set while QML was still assigning properties has only been stored. Attaching it again
// now passes the guard in attach(), because the page component does not exist yet.
void ReaderScreen::componentComplete()
{
    m_complete = true;
    if (m_logic)
        attach(m_logic);
}

// Before completion this only stores the logic and notifies; the component, connections and
// factory follow once m_complete is set. The same logic is set up again only while its page
// component is missing.
void ReaderScreen::attach(Reader3rdLogic *logic)
{
    if (logic == m_logic && (!m_complete || m_pageComponent))
        return;
    detach();
    m_logic = logic;
    if (logic && m_complete) {
        QQmlEngine *engine = qmlEngine(this);
        if (engine) {
            m_pageComponent = std::make_unique<QQmlComponent>(engine, QUrl(kPageViewUrl));
            if (m_pageComponent->isError())
                qWarning().noquote() << m_pageComponent->errorString();
        }
        // Several signals may fire for one change. They all go through notifyLater(), which folds
        // them into a single refresh.
        const auto relay = [this] { notifyLater(); };
        m_connections << connect(logic, &Reader3rdLogic::updated, this, relay)
                      << connect(logic, &Reader3rdLogic::panelChanged, this, relay)
                      << connect(logic, &Reader3rdLogic::stateChanged, this, relay)
                      << connect(logic->themes(), &Read3rdTheme::themeChanged, this, relay)
                      << connect(logic, &Reader3rdLogic::leaveRequested, this, &ReaderScreen::leave)
                      << connect(&logic->flip(), &FlipController::changed, this, relay);
        // The logic gets a factory only if the component is ready at this point. The lambda
        // captures this, so detach() has to clear it.
        if (m_pageComponent && m_pageComponent->isReady())
            logic->setPageViewFactory([this](ReaderPageTile *tile) { return makePageView(tile); });
        // The route's controller starts once its page is shown (a no-op when it already has).
        QTimer::singleShot(0, logic, &ScreenController::ready);
    }
    // Runs at once instead of queued, so refreshed goes out before logicChanged.
    notify();
    Q_EMIT logicChanged();
}

// Undoes attach() in a fixed order: signals first, then the factory so that no new view is asked
// for, then the existing views and last their component. m_logic itself is left set; attach()
// replaces it.
void ReaderScreen::detach()
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (m_logic)
        m_logic->setPageViewFactory({});
    // The page views read this screen: they go with it.
    const QList<QQuickItem *> views = findChildren<QQuickItem *>(QString(), Qt::FindDirectChildrenOnly);
    // Only direct children are in the list. Nested items are deleted by their parents, so listing
    // them too would delete them twice.
    qDeleteAll(views);
    m_pageComponent.reset();
}

// Builds the QML view of one tile. The returned view belongs to this screen, and the tile and the
// page model become its children, so all three end together.
QObject *ReaderScreen::makePageView(ReaderPageTile *tile)
{
    QQmlContext *context = qmlContext(this);
    // While the page goes its context is no longer valid: the tile then stands alone.
    if (!m_pageComponent || !m_pageComponent->isReady() || !context || !context->isValid())
        return nullptr;
    auto *model = new ReaderPageModel(tile->page());
    // Creation is split in two so that screen and page are set before the view's bindings first
    // run.
    QObject *view = m_pageComponent->beginCreate(context);
    if (!view) {
        // The model has no parent yet, so nothing else would free it.
        delete model;
        return nullptr;
    }
    m_pageComponent->setInitialProperties(view,
        { { QStringLiteral("screen"), QVariant::fromValue(this) },
            { QStringLiteral("page"), QVariant::fromValue(model) } });
    m_pageComponent->completeCreate();
    // Keeps the QML engine's garbage collector from deleting a view that C++ owns through its
    // parent.
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    // This parent is also how detach() finds the view again.
    view->setParent(this);
    model->setParent(view);
    tile->setParent(view);
    return view;
}

// Coalesced and after the current event: a change made while a binding runs (a resize laying the
// chapter out again) never re-enters that binding.
void ReaderScreen::notifyLater()
{
    // Marks a refresh as pending and stops if one already was: three changes during one event lead
    // to one notify().
    if (std::exchange(m_notifyPending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before notify(), so a change made during the refresh queues another one
            // instead of being lost.
            m_notifyPending = false;
            notify();
        },
        Qt::QueuedConnection);
}

void ReaderScreen::notify()
{
    m_changes.update();
    Q_EMIT refreshed();
}

FlipController *ReaderScreen::flip() const
{
    return m_logic ? &m_logic->flip() : nullptr;
}

QString ReaderScreen::panel() const
{
    return m_logic ? readPanelName(m_logic->panel()) : QStringLiteral("none");
}

// The light and layout panels count as the menu too, so it stays shown while either is open.
bool ReaderScreen::menuShown() const
{
    if (!m_logic)
        return false;
    const ReadPanel p = m_logic->panel();
    return p == ReadPanel::menu || p == ReadPanel::light || p == ReadPanel::layout;
}

QString ReaderScreen::flipMode() const
{
    return m_logic ? flipModeName(m_logic->flip().mode()) : QString();
}

bool ReaderScreen::scrollMode() const
{
    return m_logic && m_logic->flip().mode() == FlipMode::scroll;
}

bool ReaderScreen::vertical() const
{
    return m_logic && m_logic->flip().vertical();
}

bool ReaderScreen::scrolling() const
{
    return m_logic && m_logic->flip().scrolling();
}

QString ReaderScreen::bookName() const
{
    return m_logic ? m_logic->book()->name : QString();
}

// Prefers pureName; if that is unset or empty the full name is used.
QString ReaderScreen::bookTitle() const
{
    if (!m_logic)
        return {};
    const auto book = m_logic->book();
    return book->pureName && !book->pureName->isEmpty() ? *book->pureName : book->name;
}

// A cover chosen for the book wins over its own.
QString ReaderScreen::coverUrl() const
{
    if (!m_logic)
        return {};
    const auto book = m_logic->book();
    return book->customCoverUrl.isEmpty() ? book->coverUrl : book->customCoverUrl;
}

QString ReaderScreen::chapterTitle() const
{
    return m_logic ? m_logic->chapterTitle() : QString();
}

QString ReaderScreen::currentChapterTitle() const
{
    return m_logic ? m_logic->curChapter()->title : QString();
}

QString ReaderScreen::progressText() const
{
    return m_logic ? m_logic->progressText() : QString();
}

QString ReaderScreen::clockText() const
{
    return m_logic ? m_logic->status()->clockText() : QString();
}

double ReaderScreen::batteryLevel() const
{
    return m_logic ? m_logic->status()->batteryLevel() : 0;
}

bool ReaderScreen::inShelf() const
{
    return m_logic && m_logic->inShelf();
}

bool ReaderScreen::inBookmark() const
{
    return m_logic && m_logic->bookmarks()->inBookmark();
}

bool ReaderScreen::textBook() const
{
    return m_logic && m_logic->isTextBook();
}

bool ReaderScreen::hasLogin() const
{
    return m_logic && m_logic->actions()->hasLogin();
}

bool ReaderScreen::localBook() const
{
    return m_logic && m_logic->isLocalBook();
}

QString ReaderScreen::localError() const
{
    return m_logic ? m_logic->localError() : QString();
}

// A cache record may exist without a run, so both are checked before the run is asked.
bool ReaderScreen::caching() const
{
    const CacheBookPtr record = m_logic ? m_logic->actions()->cacheBook() : nullptr;
    return record && record->run && record->run->isRunning();
}

// Unlike caching(), this also reports the progress of a run that is no longer running.
double ReaderScreen::cacheProgress() const
{
    const CacheBookPtr record = m_logic ? m_logic->actions()->cacheBook() : nullptr;
    return record && record->run ? record->run->progress() : 0;
}

int ReaderScreen::pageIndex() const
{
    return m_logic ? m_logic->curPage().pageIdx : 0;
}

int ReaderScreen::pageTotal() const
{
    return m_logic ? m_logic->curPage().pageTotal : 0;
}

int ReaderScreen::chapterIndex() const
{
    return m_logic ? m_logic->curPage().chIdx : 0;
}

int ReaderScreen::chapterTotal() const
{
    return m_logic ? m_logic->curPage().chTotal : 0;
}

double ReaderScreen::sliderValue() const
{
    return m_logic ? m_logic->sliderValue() : 0;
}

bool ReaderScreen::sliding() const
{
    return m_logic && m_logic->sliding();
}

// Follows the app's dark mode at the time of the call. Without a logic or a usable theme the
// colour is invalid, and paint() falls back to black.
QColor ReaderScreen::textColor() const
{
    return m_logic ? themeColor(m_logic->themes()->theme(), GetExt::isDarkMode(), QStringLiteral("global")) : QColor();
}

QColor ReaderScreen::backgroundColor() const
{
    return backgroundColorOf(true, -1);
}

// Theme lookups can throw on malformed theme data. The error is turned into 0 here so that it does
// not escape into a QML binding.
double ReaderScreen::paddingLeft() const
{
    try {
        return m_logic ? ReaderThemeExt::getGlobalPadding(m_logic->themes()->theme()).left() : 0;
    } catch (const ReaderThemeError &) {
        return 0;
    }
}

double ReaderScreen::paddingRight() const
{
    try {
        return m_logic ? ReaderThemeExt::getGlobalPadding(m_logic->themes()->theme()).right() : 0;
    } catch (const ReaderThemeError &) {
        return 0;
    }
}

double ReaderScreen::columnSpacing() const
{
    try {
        return m_logic ? ReaderThemeExt::getColumnSpacing(m_logic->themes()->theme()) : 0;
    } catch (const ReaderThemeError &) {
        return 0;
    }
}

// Reads content.attributes.fontSize from the theme's JSON. Each level is checked for presence and
// type first, since reading a missing key of a const JSON object is undefined. A size of 18 is
// returned as is, while 18.5 is no integer and gives the default of 20.
int ReaderScreen::contentFontSize() const
{
    if (!m_logic)
        return kDefaultFontSize;
    const auto &doc = m_logic->themes()->theme().doc();
    if (!doc.is_object() || !doc.contains("content") || !doc["content"].is_object())
        return kDefaultFontSize;
    const auto &content = doc["content"];
    if (!content.contains("attributes") || !content["attributes"].is_object())
        return kDefaultFontSize;
    const auto &attributes = content["attributes"];
    if (!attributes.contains("fontSize") || !attributes["fontSize"].is_number_integer())
        return kDefaultFontSize;
    return attributes["fontSize"].get<int>();
}

static QString statusName(ReadStatus status)
{
    // Indexed by the enum's number, so the order must match ReadStatus. A number outside the table
    // reads as "none".
    static const char *const names[] = { "none", "chapter", "book", "progress", "system" };
    const int i = int(status);
    return QString::fromLatin1(i >= 0 && i < 5 ? names[i] : names[0]);
}

// Read from the preferences on each call and not cached; the listener set in the constructor
// refreshes the views when a preference changes.
QString ReaderScreen::statusHeadLeft() const
{
    return statusName(PrefsReadStatus::statusHeadLeft());
}

QString ReaderScreen::statusHeadRight() const
{
    return statusName(PrefsReadStatus::statusHeadRight());
}

QString ReaderScreen::statusFootLeft() const
{
    return statusName(PrefsReadStatus::statusFootLeft());
}

QString ReaderScreen::statusFootRight() const
{
    return statusName(PrefsReadStatus::statusFootRight());
}

bool ReaderScreen::showBatteryValue() const
{
    return PrefsReadStatus::showBatteryValue();
}

bool ReaderScreen::overlap() const
{
    return PrefsReadControl::overlap();
}

bool ReaderScreen::slidePage() const
{
    return PrefsReadControl::slidePage();
}

bool ReaderScreen::leftHandMode() const
{
    return PrefsReadLayout::leftHandMode();
}

bool ReaderScreen::eyeProtection() const
{
    return PrefsSystem::eyeProtectionMode();
}

// Off for vertical page turning even if the preference is on. Without a logic vertical() is false
// and the preference alone decides.
bool ReaderScreen::backSwipe() const
{
    return PrefsReadControl::edgePanBack() && !vertical();
}

QVariantMap ReaderScreen::panelColors() const
{
    return panelColorsOf(m_logic);
}

// The character position reached by speech, or -1 unless the given chapter, the current one and
// the spoken one are all the same.
int ReaderScreen::highlightOf(const QString &chapterUrl) const
{
    if (!m_logic)
        return -1;
    const auto chapter = m_logic->curChapter();
    const Reader3rdLogic::TtsProgress &tts = m_logic->ttsProgress();
    if (chapter->url.isEmpty() || chapter->url != tts.url || chapterUrl != chapter->url)
        return -1;
    // The length covers title and content plus one. A title of 9 and a content of 990 make 1000,
    // so a progress of 0.25 gives 250.
    const qsizetype spoken = chapter->showTitle().size() + chapter->showContent().size() + 1;
    return int(double(spoken) * tts.progress);
}

QString ReaderScreen::backgroundImageOf(bool scroll, int pageIndex) const
{
    if (!m_logic)
        return {};
    const QString path = m_logic->themes()->decorationOf(scroll, pageIndex).imagePath;
    // QML needs a URL here, so the file path is converted; no image stays an empty string.
    return path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString();
}

QColor ReaderScreen::backgroundColorOf(bool scroll, int pageIndex) const
{
    if (!m_logic)
        return {};
    return m_logic->themes()->decorationOf(scroll, pageIndex).color.value_or(QColor());
}

QVariantMap ReaderScreen::backgroundOf(bool scroll, int pageIndex) const
{
    return { { QStringLiteral("color"), backgroundColorOf(scroll, pageIndex) },
        { QStringLiteral("image"), backgroundImageOf(scroll, pageIndex) } };
}

QVariantMap ReaderScreen::barOf(bool foot) const
{
    return { { QStringLiteral("empty"), barEmpty(foot) }, { QStringLiteral("height"), barHeight(foot) },
        { QStringLiteral("padding"), barPadding(foot) } };
}

bool ReaderScreen::barEmpty(bool foot) const
{
    return !m_logic || m_logic->themes()->barIsEmpty(foot);
}

double ReaderScreen::barHeight(bool foot) const
{
    return m_logic ? m_logic->themes()->calcBarHeight(foot, m_logic->themes()->barIsEmpty(foot)) : 0;
}

// The order is left, top, right, bottom. If the theme lookup throws, the margins keep their
// initial zeros.
QVariantList ReaderScreen::barPadding(bool foot) const
{
    QMarginsF p;
    if (m_logic) {
        try {
            p = m_logic->themes()->calcBarPadding(foot);
        } catch (const ReaderThemeError &) {
        }
    }
    return { p.left(), p.top(), p.right(), p.bottom() };
}

QString ReaderScreen::chapterTitleAt(int index) const
{
    const auto chapter = m_logic ? m_logic->chapterAt(index) : nullptr;
    return chapter ? chapter->title : QString();
}

// The label beside the slider. At rest it is the current chapter's title; while dragging it
// previews the target.
QString ReaderScreen::sliderTag(bool slidePage) const
{
    if (!m_logic)
        return {};
    if (!m_logic->sliding())
        return m_logic->curChapter()->title;
    // The slider counts from 1 and fractions are cut off. A value of 12.7 shows "12/30" on a page
    // slider with 30 pages, and the title of chapter index 11 on a chapter slider.
    const int n = int(m_logic->sliderValue());
    if (slidePage)
        return QString::number(n) + QLatin1Char('/') + QString::number(m_logic->curPage().pageTotal);
    return chapterTitleAt(n - 1);
}

void ReaderScreen::setPanel(const QString &name, bool toggle)
{
    if (!m_logic)
        return;
    const ReadPanel wanted = panelOfName(name);
    // With toggle set, asking for the panel already open returns to the menu. An unknown name has
    // become none by now.
    m_logic->setPanel(toggle && m_logic->panel() == wanted ? ReadPanel::menu : wanted);
}

void ReaderScreen::panelBack()
{
    if (m_logic)
        m_logic->panelBack();
}

// Only records the position while the finger moves and refreshes at once so the label keeps up;
// the jump itself waits for slideEnd().
void ReaderScreen::slide(double value)
{
    if (!m_logic)
        return;
    m_logic->setSliding(true);
    m_logic->setSliderValue(value);
    notify();
}

// Ends the drag and starts the jump without waiting for it. The answer is a chapter and page
// index, with -1 for the page after a chapter jump and for both when nothing was started.
QVariantList ReaderScreen::slideEnd(double value, bool slidePage)
{
    if (!m_logic)
        return { -1, -1 };
    m_logic->setSliding(false);
    notify();
    const ReaderPageData &cur = m_logic->curPage();
    // A total of 0 is treated as 1, so slider value 1 still leads to index 0.
    const int n = std::max(1, slidePage ? cur.pageTotal : cur.chTotal);
    // Slider values count from 1 and indices from 0: value 5 becomes 4, and 0.5 becomes -1 and is
    // refused below.
    const int target = int(value) - 1;
    if (target < 0 || target >= n)
        return { -1, -1 };
    if (slidePage) {
        Async::detach(m_logic->toChapterAt(cur.chIdx, target));
        return { cur.chIdx, target };
    }
    Async::detach(m_logic->toChapterAt(target));
    return { target, -1 };
}

void ReaderScreen::setScrollView(const QString &chapterUrl, QObject *view, bool shown)
{
    if (!m_logic)
        return;
    if (shown)
        m_logic->pageScroll()->registerScrollView(chapterUrl, view);
    else
        m_logic->pageScroll()->unregisterScrollView(chapterUrl, view);
}

// The views name an action and this picks the call. Coroutines are started detached, so the method
// returns before they finish; an unknown name is logged and otherwise ignored.
void ReaderScreen::action(const QString &name)
{
    Reader3rdLogic *l = m_logic;
    if (!l)
        return;
    if (name == QLatin1String("prevPage"))
        l->flip().prev();
    else if (name == QLatin1String("nextPage"))
        l->flip().next();
    else if (name == QLatin1String("prevChapter"))
        l->toPrevChapter();
    else if (name == QLatin1String("nextChapter"))
        l->toNextChapter();
    else if (name == QLatin1String("toggleShelf"))
        Async::detach(l->toggleShelf());
    else if (name == QLatin1String("toggleDarkMode"))
        l->actions()->toggleDarkMode();
    else if (name == QLatin1String("refresh"))
        Async::detach(l->refreshCurrentPage(true));
    else if (name == QLatin1String("changeSource"))
        l->actions()->changeSource();
    else if (name == QLatin1String("cache"))
        l->actions()->cache(true, true);
    else if (name == QLatin1String("cacheQuiet"))
        l->actions()->cache(false, false);
    else if (name == QLatin1String("speech"))
        l->actions()->toSpeech();
    else if (name == QLatin1String("web"))
        l->actions()->toWeb();
    else if (name == QLatin1String("bookInfo"))
        l->actions()->toBookInfo();
    else if (name == QLatin1String("login"))
        l->actions()->toLoginSource();
    else if (name == QLatin1String("removeBook"))
        l->actions()->removeBook();
    else
        qWarning().noquote() << "--> reader: unknown action " + name;
}

// Lets the logic finish its own way back before leave is emitted; leave still follows if the logic
// is already gone.
void ReaderScreen::goBack()
{
    QPointer<ReaderScreen> self(this);
    QPointer<Reader3rdLogic> logic = m_logic;
    // The guarded pointers are parameters, not captures: a coroutine copies its parameters into
    // its frame, while captures would end with the lambda object at the first suspension.
    const auto run = [](QPointer<ReaderScreen> self, QPointer<Reader3rdLogic> logic) -> QCoro::Task<void> {
        if (logic)
            co_await logic->back();
        // The screen may have been destroyed while back() was awaited, so it is checked again.
        if (self)
            Q_EMIT self->leave();
    };
    Async::detach(run(self, logic));
}

// Only files in the Qt resources can be found: "qrc:/a/B.qml" is looked up as ":/a/B.qml", and any
// other scheme answers false.
bool ReaderScreen::hasQml(const QString &url)
{
    const QUrl u(url);
    if (u.scheme() != QLatin1String("qrc"))
        return false;
    return QFile::exists(QLatin1Char(':') + u.path());
}

// Prepares chapter text for a rich text view. Plain text is converted to HTML; in HTML, script and
// style elements are removed, and audio and video elements become links to their source.
QString ReaderScreen::richHtml(const QString &html)
{
    // Cleaned chapter text comes as plain lines: each stays a line and its `<` stays a character.
    static const QRegularExpression ownTags(
        QStringLiteral("<(script|style|audio|video)\\b"), QRegularExpression::CaseInsensitiveOption);
    // Qt's guess looks only near the start of the text, so the four tags handled here are searched
    // for throughout as well.
    if (!Qt::mightBeRichText(html) && !html.contains(ownTags))
        return Qt::convertFromPlainText(html, Qt::WhiteSpaceNormal);
    // The back reference pairs each closing tag with its own opening name, and the lazy match
    // stops at the first one, keeping the text between two scripts.
    static const QRegularExpression dropped(QStringLiteral("<(script|style)\\b[^>]*>.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression media(QStringLiteral("<(audio|video)\\b([^>]*)>(.*?)</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression source(
        QStringLiteral("\\bsrc\\s*=\\s*(\"[^\"]*\"|'[^']*')"), QRegularExpression::CaseInsensitiveOption);
    QString text = html;
    // Done before the media search, so a media tag written inside a script does not turn into a
    // link.
    text.remove(dropped);
    QString out;
    // The end of the part already copied. Each round copies the text from here to the next media
    // element and then moves past that element.
    qsizetype at = 0;
    for (auto it = media.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        // The opening tag's own src comes first, then one inside the element, as a nested source
        // tag carries it. With neither, the element is left out.
        QRegularExpressionMatch src = source.match(m.captured(2));
        if (!src.hasMatch())
            src = source.match(m.captured(3));
        if (src.hasMatch()) {
            // The capture includes its quotes, which are cut here: the 7 characters of "a.mp3"
            // with quotes become the 5 of a.mp3.
            const QString url = src.captured(1).mid(1, src.captured(1).size() - 2);
            // Both values go into one arg() call, which replaces the markers in a single pass, so
            // percent codes such as %20 in the URL are not taken for markers.
            out += QStringLiteral("<a href=\"%1\">%2</a>").arg(url, url.toHtmlEscaped());
        }
        at = m.capturedEnd();
    }
    // Adds what follows the last media element, or the whole text if there was none.
    out += QStringView(text).mid(at);
    return out;
}
