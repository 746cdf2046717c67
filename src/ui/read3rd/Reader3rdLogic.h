#pragma once

#include "FlipController.h"
#include "ui/read3rd/Read3rdBookActions.h"
#include "ui/read3rd/Read3rdBookmark.h"
#include "ui/read3rd/Read3rdGesture.h"
#include "ui/read3rd/Read3rdLayout.h"
#include "ui/read3rd/Read3rdPageScroll.h"
#include "ui/read3rd/Read3rdRules.h"
#include "ui/read3rd/Read3rdSearch.h"
#include "ui/read3rd/Read3rdStatus.h"
#include "ui/read3rd/Read3rdTheme.h"
#include "ui/read3rd/Read3rdToc.h"
#include "ui/read3rd/ReaderPageTile.h"
#include "ui/read3rd/engine/ReaderModels.h"

#include "business/book/BookOnRead.h"
#include "business/model/SpeechRecords.h"
#include "business/prefs/PrefsTypes.h"
#include "event/AppEvents.h"
#include "models/Book.h"
#include "router/NavigationExt.h"
#include "router/ScreenController.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The controller of the reader route, a small facade: one open book, its five page slots, its
// position, the page turns and the panels shown. What serves one part of the reader is a child
// controller the views reach through it: the chapter list (`toc`), the bookmarks, the full-text
// search, the replace rules, the themes, the gestures on the page, the chapters laid out
// (`layout`), the clock and wake lock (`status`) and the book's actions; this object owns and
// wires them.
class Reader3rdLogic : public ScreenController, public ReaderReuse
{
    Q_OBJECT
    Q_PROPERTY(Read3rdToc *toc READ toc CONSTANT FINAL)
    Q_PROPERTY(Read3rdBookmark *bookmarks READ bookmarks CONSTANT FINAL)
    Q_PROPERTY(Read3rdSearch *search READ search CONSTANT FINAL)
    Q_PROPERTY(Read3rdRules *rules READ rules CONSTANT FINAL)
    Q_PROPERTY(Read3rdTheme *themes READ themes CONSTANT FINAL)
    Q_PROPERTY(Read3rdGesture *gestures READ gestures CONSTANT FINAL)
    Q_PROPERTY(Read3rdLayout *layout READ layout CONSTANT FINAL)
    Q_PROPERTY(Read3rdStatus *status READ status CONSTANT FINAL)
    Q_PROPERTY(Read3rdBookActions *actions READ actions CONSTANT FINAL)
    Q_PROPERTY(Read3rdPageScroll *pageScroll READ pageScroll CONSTANT FINAL)
public:
    // The route's argument (the book as a map, a Book or nothing) and its text parameters.
    explicit Reader3rdLogic(QVariant arguments = {}, QVariantMap parameters = {}, QObject *parent = nullptr);
    ~Reader3rdLogic() override;

    // Delay of the background chapter-list refresh after a book is handed over.
    static inline ContextSetting<int> upgradeDelayMs { 10000 };

    // --- parts
    Read3rdToc *toc() const { return m_toc; }
    Read3rdBookmark *bookmarks() const { return m_bookmarks; }
    Read3rdSearch *search() const { return m_search; }
    Read3rdRules *rules() const { return m_rules; }
    Read3rdTheme *themes() const { return m_themes; }
    Read3rdGesture *gestures() const { return m_gestures; }
    Read3rdLayout *layout() const { return m_layout; }
    Read3rdStatus *status() const { return m_status; }
    Read3rdBookActions *actions() const { return m_actions; }
    Read3rdPageScroll *pageScroll() const { return m_pageScroll; }
    // Cancels the book's reads when the reader closes.
    const BookCancelToken &cancelToken() const { return m_cancelToken; }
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
    // Whether a settled turn's position write is under way.
    bool storingPosition() const { return m_storesPending > 0; }
    // Whether a chapter is being loaded or laid out, or the neighbours of the page shown are
    // about to be.
    bool layoutsRunning() const { return !m_paginating.isEmpty() || m_neighboursQueued > 0; }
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
    void setSystemUIMode();
    void setupListenPrefs();
    void setupLayout(const QString &key);
    void setupVolumeTurn(bool on);
    // The prompt to keep a book read for a while but not shelved (a `confirmAsked` question:
    // shelved on yes).
    QCoro::Task<void> back();

    // --- Read3rdContent
    void setTiles();
    void rePaginate();
    void cleanPagination();
    ScreenTask paginate(int chapterIndex);
    ReaderPageData getPageData(int chapterIndex, int pageIndex) const;
    ReaderPageData getPageDataAround(const ReaderPageData &page, bool backwards) const;
    std::shared_ptr<Chapter> chapterAt(int index) const;
    bool canPrev() const;
    bool canNext() const;
    // Whether a turn from `cur` onto its neighbour may happen.
    bool turnAllowed(const ReaderPageData &cur, const ReaderPageData &neighbour, bool backwards) const;
    void setErrorTile(int chapterIndex);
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
    // Whether the page turns like a text page rather than scrolling inside.
    bool turnsLikeText(const ReaderPageData &page) const;
    QCoro::Task<void> toggleShelf();
    QCoro::Task<void> refreshCurrentPage(bool showDialog = true);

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
    void notify();

    bool m_started = false;
    QVariant m_arguments;
    QVariantMap m_parameters;
    std::shared_ptr<Book> m_book = std::make_shared<Book>();
    ReadPanel m_panel = ReadPanel::none;
    QList<ReadPanel> m_panelStack { ReadPanel::none };
    bool m_inShelf = false;
    ReaderPageData m_curPage;
    double m_sliderValue = 0;
    bool m_sliding = false;
    QString m_progressText;
    QString m_chapterTitle;
    std::shared_ptr<BookSource> m_curSource = std::make_shared<BookSource>();
    TtsProgress m_ttsProgress;
    std::optional<double> m_pendingProgress;
    // Position writes asked for by settled turns and not finished yet (they end with the screen).
    int m_storesPending = 0;
    QSet<int> m_paginating;
    int m_neighboursQueued = 0; // refills whose neighbours' layouts start at the next event
    QDateTime m_openedAt;
    std::vector<Subscription> m_subscriptions;
    std::vector<int> m_prefListeners;
    BookCancelToken m_cancelToken;
    std::unique_ptr<FlipController> m_flip;
    PageViewFactory m_pageViewFactory;

    // the parts, children of this object
    Read3rdToc *m_toc;
    Read3rdBookmark *m_bookmarks;
    Read3rdSearch *m_search;
    Read3rdRules *m_rules;
    Read3rdTheme *m_themes;
    Read3rdGesture *m_gestures;
    Read3rdLayout *m_layout;
    Read3rdStatus *m_status;
    Read3rdBookActions *m_actions;
    Read3rdPageScroll *m_pageScroll;
};
