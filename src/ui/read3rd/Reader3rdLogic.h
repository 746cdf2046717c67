#pragma once

#include "FlipController.h"
#include "ui/read3rd/Read3rdBookmark.h"
#include "ui/read3rd/Read3rdGesture.h"
#include "ui/read3rd/Read3rdRules.h"
#include "ui/read3rd/Read3rdSearch.h"
#include "ui/read3rd/Read3rdTheme.h"
#include "ui/read3rd/Read3rdToc.h"
#include "ui/read3rd/ReaderPageScroll.h"
#include "ui/read3rd/ReaderZones.h"
#include "ui/read3rd/engine/ReaderModels.h"
#include "ui/read3rd/engine/ReaderTheme.h"

#include "business/book/BookOnRead.h"
#include "business/cachebook/CacheBookService.h"
#include "business/model/SpeechRecords.h"
#include "business/prefs/PrefsTypes.h"
#include "event/AppEvents.h"
#include "models/Book.h"
#include "router/NavigationExt.h"
#include "router/ScreenController.h"
#include "ui/components-shared/MaterialColors.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMarginsF>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <mutex>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ScreenSaverInhibitor;

// A page view in one slot of the page turner: one page of the reader. The reader screen draws
// it; the controller only compares and replaces tiles.
class ReaderPageTile : public QObject
{
    Q_OBJECT
public:
    ReaderPageTile(ReaderPageData page, QObject *parent)
        : QObject(parent)
        , m_page(std::move(page))
    {
    }
    const ReaderPageData &page() const { return m_page; }

private:
    ReaderPageData m_page;
};

using ReaderPages = std::shared_ptr<const QList<ReaderPageData>>;

// The controller of the reader route: one open book, its five page slots, its position, its
// panels and the actions of its bars. What serves one part of the reader is a child controller
// the views reach through it: the chapter list (`toc`), the bookmarks, the full-text search, the
// replace rules, the themes and the gestures on the page; this object wires them together.
class Reader3rdLogic : public ScreenController, public ReaderReuse
{
    Q_OBJECT
    Q_PROPERTY(Read3rdToc *toc READ toc CONSTANT FINAL)
    Q_PROPERTY(Read3rdBookmark *bookmarks READ bookmarks CONSTANT FINAL)
    Q_PROPERTY(Read3rdSearch *search READ search CONSTANT FINAL)
    Q_PROPERTY(Read3rdRules *rules READ rules CONSTANT FINAL)
    Q_PROPERTY(Read3rdTheme *themes READ themes CONSTANT FINAL)
    Q_PROPERTY(Read3rdGesture *gestures READ gestures CONSTANT FINAL)
public:
    // The route's argument (the book as a map, a Book or nothing) and its text parameters.
    explicit Reader3rdLogic(QVariant arguments = {}, QVariantMap parameters = {}, QObject *parent = nullptr);
    ~Reader3rdLogic() override;

    // A layout of the chapter read ahead, asked for by the first layout while the read runs: the
    // worker that splits the chapter lays it out next, with no hop through the UI thread.
    struct LayoutAsk {
        int generation = 0; // of the caches when asked
        ReaderTheme theme; // a copy: the worker reads no shared state
        QSizeF column;
        bool dark = false;
    };
    struct LayoutAhead {
        std::mutex mutex;
        bool closed = false; // the worker takes no ask any more
        std::optional<LayoutAsk> ask;
    };

    // Reading the battery: the level from 0 to 1; throws when it cannot be read.
    static double readBatteryLevel();
    static inline ContextSetting<std::function<double()>> batteryLevelSource { &Reader3rdLogic::readBatteryLevel };
    // How long a text may be before its layout goes to a worker thread.
    static inline ContextSetting<qsizetype> offThreadChars { 20000 };
    // Delay of the background chapter-list refresh after a book is handed over.
    static inline ContextSetting<int> upgradeDelayMs { 10000 };
    // The bus of the screen saver that the wake lock talks to; empty: the session bus.
    static inline ContextSetting<QString> wakeLockBus { QString() };
    // How many chapters on each side of the one shown keep their pages laid out, besides those
    // the slots reach (more where chapters are a page or two long). Long chapters need no more:
    // the next one out is laid out on a worker as the slots near it.
    static constexpr int kKeptChapters = 1;
    // How many keep their texts: those read ahead around the page shown (BookOnRead::preloadAt).
    static constexpr int kKeptTexts = 2;

    // --- parts
    Read3rdToc *toc() const { return m_toc; }
    Read3rdBookmark *bookmarks() const { return m_bookmarks; }
    Read3rdSearch *search() const { return m_search; }
    Read3rdRules *rules() const { return m_rules; }
    Read3rdTheme *themes() const { return m_themes; }
    Read3rdGesture *gestures() const { return m_gestures; }
    // Runs a task of a part as one of the reader's own: it is not resumed once the reader closed.
    ScreenTask run(QCoro::Task<void> task);
    // Jumps to a page chosen in a panel (a chapter, a mark, a hit) and closes the panels.
    ScreenTask openAt(int chapterIndex, std::optional<int> pageIndex);
    // Gives the keyboard focus back to the page turner, once it is made.
    void focusPage();

    // --- state
    // Whether the start has run to its end.
    bool started() const { return m_started; }
    std::shared_ptr<Book> book() const { return m_book; }
    const ReaderPageData &curPage() const { return m_curPage; }
    std::shared_ptr<Chapter> curChapter() const;
    ReadPanel panel() const { return m_panel; }
    const QList<ReadPanel> &panelStack() const { return m_panelStack; }
    bool inShelf() const { return m_inShelf; }
    double sliderValue() const { return m_sliderValue; }
    bool sliding() const { return m_sliding; }
    void setSliding(bool sliding) { m_sliding = sliding; }
    void setSliderValue(double value) { m_sliderValue = value; }
    QString clockText() const { return m_clockText; }
    double batteryLevel() const { return m_batteryLevel; }
    QString progressText() const { return m_progressText; }
    QString chapterTitle() const { return m_chapterTitle; }
    std::shared_ptr<BookSource> curSource() const { return m_curSource; }
    // The last read-aloud progress: the spoken chapter's URL and the share spoken.
    struct TtsProgress {
        QString url;
        double progress = 0;
    };
    const TtsProgress &ttsProgress() const { return m_ttsProgress; }
    std::optional<double> pendingProgress() const { return m_pendingProgress; }
    std::optional<int> lockMinutes() const { return m_lockMinutes; }
    QDateTime openedAt() const { return m_openedAt; }
    ScreenSaverInhibitor &wakeLock() const { return *m_wakeLock; }
    // Whether a settled turn's position write is under way.
    bool storingPosition() const { return m_storesPending > 0; }
    // Whether a chapter is being loaded or laid out, or the neighbours of the page shown are
    // about to be.
    bool layoutsRunning() const { return !m_paginating.isEmpty() || m_neighboursQueued > 0; }
    // The chapters laid out now, by URL.
    ReaderPages cachedPages(const QString &chapterUrl) const { return m_pageCache.value(chapterUrl); }
    // The split lines of a chapter kept now, by URL.
    QList<ReaderLine> cachedLines(const QString &chapterUrl) const { return m_lineCache.value(chapterUrl); }
    // The page-turn controller, made at first use.
    FlipController &flip();
    // The page of a slot, none when it holds no page tile.
    std::optional<ReaderPageData> pageAt(int slot) const;
    // Makes the page turner's view of a new tile, taking the tile as its child; without one
    // (headless) the tile stands in its slot itself. Setting it re-makes the slots' views.
    using PageViewFactory = std::function<QObject *(ReaderPageTile *tile)>;
    void setPageViewFactory(PageViewFactory factory);
    // The tile a slot holds: the object itself or the tile its view holds.
    static ReaderPageTile *tileOf(QObject *held);

    // ReaderReuse
    QString currentBookUrl() const override { return m_book->bookUrl; }
    void toChapterAtProgress(int chapterIndex, double progress) override;
    void setBook(const QVariant &book) override;

    // --- Read3rdSystem
    // Hands a book to the controller and fills the slots at its position.
    void setBook(std::shared_ptr<Book> book);
    QCoro::Task<void> getRxValues();
    // Hands the route's book to the controller; `speech` reads its read-aloud record unless the
    // route names a chapter.
    QCoro::Task<void> getArguments(
        std::shared_ptr<Book> book, std::optional<QCoro::Task<std::optional<SpeechRecord>>> speech);
    QString chapterParameter() const;
    // The chapter the route asks to open, none when it names none (or names none valid).
    std::optional<int> askedChapter() const;
    // Reads what the first layout of `book` needs (its chapter list, its replace rules and the
    // stored text of chapter `chapterIndex`, split into lines) while the screen sets itself up;
    // the layout waits for these reads instead of making them again. The stored list and text
    // are read and split on a worker in one go, with no hop through the UI thread between them.
    ScreenTask readAhead(std::shared_ptr<Book> book, int chapterIndex);
    void setSystemUIMode();
    void setupListenPrefs();
    void setupLayout(const QString &key);
    void updateStatus(bool force = false);
    void updateLockTime();
    void setupLockTime();
    void setupVolumeTurn(bool on);
    // The prompt to keep a book read for a while but not shelved (a `confirmAsked` question:
    // shelved on yes).
    QCoro::Task<void> back();

    // --- Read3rdContent
    void setTiles();
    void rePaginate();
    void cleanPagination();
    QCoro::Task<void> cleanChapter(std::shared_ptr<Chapter> chapter);
    ScreenTask paginate(int chapterIndex);
    QCoro::Task<ReaderPages> paginateChapter(std::shared_ptr<Chapter> chapter);
    // Asks the worker of the read ahead to lay its chapter out with the current theme and size.
    void askLayoutAhead(LayoutAhead &layout);
    QList<ReaderLine> splitChapter(const Chapter &chapter);
    ReaderPageData getPageData(int chapterIndex, int pageIndex) const;
    ReaderPageData getPageDataAround(const ReaderPageData &page, bool backwards) const;
    std::optional<ReaderPageData> getCurData() const { return pageAt(0); }
    std::shared_ptr<Chapter> chapterAt(int index) const;
    bool canPrev() const;
    bool canNext() const;
    // Whether a turn from `cur` onto its neighbour may happen.
    bool turnAllowed(const ReaderPageData &cur, const ReaderPageData &neighbour, bool backwards) const;
    void setErrorTile(int chapterIndex);
    QSizeF calcContentSize();
    // How many columns a page of this size holds and the size of one: the theme's columns when
    // paging, one column across the whole width in scroll mode (the pages follow one another
    // downwards, so side-by-side columns would read out of order).
    struct ColumnFrame {
        int count = 1;
        QSizeF column;
    };
    ColumnFrame columnFrame(const ReaderTheme &theme, QSizeF size);
    double calcBarHeight(bool foot, bool empty) const;
    QMarginsF calcBarPadding(bool foot) const;
    bool barIsEmpty(bool foot) const;
    // The background of a page: an image file path, else a colour.
    struct Decoration {
        QString imagePath;
        std::optional<QColor> color;
    };
    Decoration decorationOf(bool scroll, int pageIndex) const;
    void onPageChanged();
    QCoro::Task<void> read(std::shared_ptr<Chapter> chapter, int chapterIndex, int pageIndex);
    void onScrollingChanged(bool scrolling);

    // --- Read3rdEvent
    void setupEvents();
    void onReadEvent(const ReadEvent &event);
    void onRouteEvent(const RouteEvent &event);
    ScreenTask onAppLifeEvent(AppLifecycleState state);
    ScreenTask onTtsEvent(TtsEvent event);

    // --- Read3rdPanel
    void setPanel(ReadPanel panel);
    void panelBack();
    void panelHome();
    void changeFlip(FlipMode mode, bool toast = true);
    bool isTextBook() const { return m_book->type == 0; }
    // Whether the book is a local TXT or EPUB file (its error page offers no source or web page).
    bool isLocalBook() const;
    // Why a local book's chapter shows the error page, with the file's name; empty for other books.
    QString localError() const;
    static bool isAutoReading(ReadPanel panel) { return panel == ReadPanel::autoFull || panel == ReadPanel::auto_mini; }

    // --- Reader3rdAction
    QCoro::Task<void> toChapterAt(int chapterIndex, std::optional<int> pageIndex = std::nullopt);
    QCoro::Task<bool> toChapterAtProgress(int chapterIndex, double progress, bool speech);
    void toNextChapter();
    void toPrevChapter();
    // One page on or back: text pages turn; an image or HTML page scrolls by its view's height
    // and, at its end, goes to the next or previous chapter.
    void toNextPage();
    void toPrevPage();
    // The scroll position of a page's image list or HTML view; none without one.
    std::optional<ReaderScrollPosition> getScrollController(const ReaderPageData &page) const;
    // The page views register their scrolling view under the chapter's URL while they show it;
    // a view that goes is dropped by itself.
    void registerScrollView(const QString &chapterUrl, QObject *view);
    void unregisterScrollView(const QString &chapterUrl, QObject *view);
    // Whether the page turns like a text page rather than scrolling inside.
    bool turnsLikeText(const ReaderPageData &page) const;
    // Whether a page's scroll movement is under way.
    bool pageScrolling() const { return m_pageScroll && m_pageScroll->running(); }
    QCoro::Task<void> toggleShelf();
    QCoro::Task<void> refreshCurrentPage(bool showDialog = true);
    // The share of the chapter where read-aloud starts for the page in slot 0.
    std::optional<double> speechPercent() const;
    void toSpeech();
    void toWeb();
    // Opens the in-app web view.
    void openWeb(const QString &url, const QString &title, const QString &transcode = QString());
    void toBookInfo();
    void toMore();
    void toggleDarkMode();
    // The book from another source; the slots are laid out again from it.
    ScreenTask changeSource();
    // Starts or pauses caching the book; `cacheBook` holds the record.
    ScreenTask cache(bool showDialog = true, bool showToast = true, std::function<void()> onSuccess = {});
    CacheBookPtr cacheBook() const { return m_cacheBook; }
    // Whether the source names a login page.
    bool hasLogin() const;
    // Opens the source's login page; the chapter is fetched again when it closes.
    ScreenTask toLoginSource();
    // Takes the book off the shelf and out of the history, then leaves the reader.
    ScreenTask removeBook();

    // The theme the pages are laid out with.
    const ReaderTheme &theme() const { return m_themes->theme(); }

Q_SIGNALS:
    // The views rebuild (the `update` of a screen controller).
    void updated();
    void panelChanged();
    void stateChanged();
    // The reader asks to be left (the route is popped by the screen).
    void leaveRequested();
    // A yes-or-no question (keep an unshelved book, split a local book again); nothing
    // connected, it is "no".
    void confirmAsked(ConfirmAsk *request);

protected:
    void onReady() override;
    void onClose() override;

private:
    ScreenTask init();
    ScreenTask upgradeLater(std::weak_ptr<Book> book);
    ScreenTask storePosition(std::shared_ptr<Chapter> chapter, int chapterIndex, int pageIndex);
    // Stores the page shown, or the one a turn under way heads for, when the reader closes.
    void storeOnClose();
    ScreenTask jumpTo(int chapterIndex, std::optional<int> pageIndex);
    ScreenTask jumpToProgress(int chapterIndex, double progress);
    ScreenTask settle(ReaderPageData page);
    ScreenTask refreshRx();
    void setTile(int slot, const ReaderPageData &page);
    void toNeighbourPage(bool forward);
    // Whether a slot shows the loading page of the chapter: its layout refills the slots.
    bool holdsPlaceholderOf(int chapterIndex) const;
    // Drops the laid-out pages and split lines of the chapters beyond kKeptChapters of
    // `chapterIndex` and outside the slots' reach (`firstReached` to `lastReached`), and the texts
    // beyond kKeptTexts, so that reading on holds no more than those.
    void dropFarChapters(int chapterIndex, int firstReached, int lastReached);
    static ReaderPages textPages(
        const Chapter &chapter, int chapterIndex, int chapterCount, const ReaderColumns &columns, int columnsPerPage);
    QCoro::Task<ReaderPages> layoutPages(Chapter chapter, int chapterIndex, int chapterCount);
    QString currentRoute() const;
    void notify();

    bool m_started = false;
    CacheBookPtr m_cacheBook;
    QVariant m_arguments;
    QVariantMap m_parameters;
    std::shared_ptr<Book> m_book = std::make_shared<Book>();
    ReadPanel m_panel = ReadPanel::none;
    QList<ReadPanel> m_panelStack { ReadPanel::none };
    bool m_inShelf = false;
    ReaderPageData m_curPage;
    double m_sliderValue = 0;
    bool m_sliding = false;
    double m_batteryLevel = 0;
    QString m_clockText;
    QString m_progressText;
    QString m_chapterTitle;
    std::shared_ptr<BookSource> m_curSource = std::make_shared<BookSource>();
    TtsProgress m_ttsProgress;
    std::optional<double> m_pendingProgress;
    // Position writes asked for by settled turns and not finished yet (they end with the screen).
    int m_storesPending = 0;
    QHash<QString, QList<ReaderLine>> m_lineCache;
    QHash<QString, ReaderPages> m_pageCache;
    int m_generation = 0; // of the caches: a layout of an older one is dropped
    QSet<int> m_paginating;
    int m_neighboursQueued = 0; // refills whose neighbours' layouts start at the next event
    QDateTime m_openedAt;
    std::optional<int> m_lockMinutes;
    std::vector<Subscription> m_subscriptions;
    std::vector<int> m_prefListeners;
    BookCancelToken m_cancelToken;
    // Set when the reader closes: its layouts queued on the workers are not started, and one
    // under way ends early.
    std::shared_ptr<std::atomic_bool> m_layoutsDropped = std::make_shared<std::atomic_bool>(false);
    // The reads ahead of a book's first layout, while they run; the layout takes their list.
    struct ReadAhead {
        std::shared_ptr<Book> book;
        int chapterIndex = -1;
        std::shared_ptr<LayoutAhead> layout = std::make_shared<LayoutAhead>();
        PendingLoad done;
        ChapterList list;
    };
    std::shared_ptr<ReadAhead> m_readAhead;
    // The lines of a chapter split ahead of the book's first layout; the layout takes them when
    // the chapter shows the text they were split from, under the same split preferences.
    struct LinesAhead {
        std::shared_ptr<Book> book;
        QString url;
        QString title;
        QString content;
        bool highlightTalk = false;
        bool splitChTitle = false;
        QList<ReaderLine> lines;
        std::optional<LayoutAsk> laidOutFor;
        ReaderColumns columns;
    };
    std::optional<LinesAhead> m_linesAhead;
    // The columns laid out from the lines split ahead, once the layout took those lines.
    struct ColumnsAhead {
        QString url;
        LayoutAsk laidOutFor;
        ReaderColumns columns;
    };
    std::optional<ColumnsAhead> m_columnsAhead;
    std::unique_ptr<FlipController> m_flip;
    PageViewFactory m_pageViewFactory;
    std::unique_ptr<ScreenSaverInhibitor> m_wakeLock;
    std::unique_ptr<FlipTimer> m_statusTimer;
    QHash<QString, QPointer<QObject>> m_scrollViews;
    std::unique_ptr<ReaderScrollAnimation> m_pageScroll;

    // the parts, children of this object
    Read3rdToc *m_toc;
    Read3rdBookmark *m_bookmarks;
    Read3rdSearch *m_search;
    Read3rdRules *m_rules;
    Read3rdTheme *m_themes;
    Read3rdGesture *m_gestures;
};
