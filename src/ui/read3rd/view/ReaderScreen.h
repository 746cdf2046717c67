#pragma once

#include "ui/components-shared/ChangedProperties.h"
#include "ui/read3rd/Reader3rdLogic.h"
#include "ui/read3rd/engine/ReaderPainter.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ReaderScreen;

// The reader's controller as the view's QML types it; the reader route makes it, QML never does.
struct Reader3rdLogicForeign {
    Q_GADGET
    QML_FOREIGN(Reader3rdLogic)
    QML_NAMED_ELEMENT(Reader3rdLogic)
    QML_UNCREATABLE("made by the reader route")
};

// The reader's parts, reached through its controller.
struct Read3rdTocForeign {
    Q_GADGET
    QML_FOREIGN(Read3rdToc)
    QML_NAMED_ELEMENT(Read3rdToc)
    QML_UNCREATABLE("a part of the reader")
};
struct Read3rdBookmarkForeign {
    Q_GADGET
    QML_FOREIGN(Read3rdBookmark)
    QML_NAMED_ELEMENT(Read3rdBookmark)
    QML_UNCREATABLE("a part of the reader")
};
struct Read3rdSearchForeign {
    Q_GADGET
    QML_FOREIGN(Read3rdSearch)
    QML_NAMED_ELEMENT(Read3rdSearch)
    QML_UNCREATABLE("a part of the reader")
};
struct Read3rdRulesForeign {
    Q_GADGET
    QML_FOREIGN(Read3rdRules)
    QML_NAMED_ELEMENT(Read3rdRules)
    QML_UNCREATABLE("a part of the reader")
};
struct Read3rdThemeForeign {
    Q_GADGET
    QML_FOREIGN(Read3rdTheme)
    QML_NAMED_ELEMENT(Read3rdTheme)
    QML_UNCREATABLE("a part of the reader")
};
struct Read3rdGestureForeign {
    Q_GADGET
    QML_FOREIGN(Read3rdGesture)
    QML_NAMED_ELEMENT(Read3rdGesture)
    QML_UNCREATABLE("a part of the reader")
};
struct Read3rdLayoutForeign {
    Q_GADGET
    QML_FOREIGN(Read3rdLayout)
    QML_NAMED_ELEMENT(Read3rdLayout)
    QML_UNCREATABLE("a part of the reader")
};
struct Read3rdStatusForeign {
    Q_GADGET
    QML_FOREIGN(Read3rdStatus)
    QML_NAMED_ELEMENT(Read3rdStatus)
    QML_UNCREATABLE("a part of the reader")
};
struct Read3rdBookActionsForeign {
    Q_GADGET
    QML_FOREIGN(Read3rdBookActions)
    QML_NAMED_ELEMENT(Read3rdBookActions)
    QML_UNCREATABLE("a part of the reader")
};
struct Read3rdPageScrollForeign {
    Q_GADGET
    QML_FOREIGN(Read3rdPageScroll)
    QML_NAMED_ELEMENT(Read3rdPageScroll)
    QML_UNCREATABLE("a part of the reader")
};

// One page of the page turner as its view reads it; a tile's page never changes.
class ReaderPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the reader screen for each page tile.")
    Q_PROPERTY(QString fabric READ fabric CONSTANT FINAL)
    Q_PROPERTY(QString state READ state CONSTANT FINAL)
    Q_PROPERTY(QString chapterUrl READ chapterUrl CONSTANT FINAL)
    Q_PROPERTY(QString chapterTitle READ chapterTitle CONSTANT FINAL)
    Q_PROPERTY(QString progress READ progress CONSTANT FINAL)
    Q_PROPERTY(int chapterIndex READ chapterIndex CONSTANT FINAL)
    Q_PROPERTY(int pageIndex READ pageIndex CONSTANT FINAL)
    Q_PROPERTY(int columnCount READ columnCount CONSTANT FINAL)
    Q_PROPERTY(QStringList htmlColumns READ htmlColumns CONSTANT FINAL)
    Q_PROPERTY(QStringList imageUrls READ imageUrls CONSTANT FINAL)

public:
    explicit ReaderPageModel(ReaderPageData page, QObject *parent = nullptr);
    const ReaderPageData &page() const { return m_page; }
    // "cover", "content", "backCover"; "normal", "loading", "error".
    QString fabric() const;
    QString state() const;
    QString chapterUrl() const { return m_page.chUrl; }
    QString chapterTitle() const { return m_page.chTitle; }
    QString progress() const { return m_page.progress(); }
    int chapterIndex() const { return m_page.chIdx; }
    int pageIndex() const { return m_page.pageIdx; }
    int columnCount() const { return int(m_page.columnList().size()); }
    QStringList htmlColumns() const { return m_page.htmlList(); }
    QStringList imageUrls() const;

private:
    ReaderPageData m_page;
};

// One text column of a page, painted from its laid-out lines with the reading theme.
class ReaderColumnItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ReaderScreen *screen READ screen WRITE setScreen NOTIFY screenChanged FINAL)
    Q_PROPERTY(ReaderPageModel *page READ page WRITE setPage NOTIFY pageChanged FINAL)
    Q_PROPERTY(int column READ column WRITE setColumn NOTIFY columnChanged FINAL)
    Q_PROPERTY(bool overlap READ overlap WRITE setOverlap NOTIFY overlapChanged FINAL)

public:
    explicit ReaderColumnItem(QQuickItem *parent = nullptr);
    ReaderScreen *screen() const { return m_screen; }
    void setScreen(ReaderScreen *screen);
    ReaderPageModel *page() const { return m_page; }
    void setPage(ReaderPageModel *page);
    int column() const { return m_column; }
    void setColumn(int column);
    bool overlap() const { return m_overlap; }
    void setOverlap(bool overlap);
    void paint(QPainter *painter) override;

    // The vertical scale of a column whose text is `textHeight` tall in a box `available` tall:
    // an overflow of up to one font size spills, a longer one is squeezed to end one font size
    // below the box.
    static double overlapScale(double textHeight, double available, int fontSize);
    // The lines this item paints.
    QList<ReaderLine> lines() const;
    // The chapter offset nearest to a point of the item, none without lines.
    std::optional<qsizetype> offsetAt(QPointF point) const;
    // The caret at a chapter offset as a zero-width rectangle, empty when the offset is not here.
    QRectF caretAt(qsizetype offset) const;
    // The selection's fill: the platform's highlight, see-through.
    static QColor selectionColor();

Q_SIGNALS:
    void screenChanged();
    void pageChanged();
    void columnChanged();
    void overlapChanged();

private:
    // The painted lines' geometry, before the overlap squeeze.
    QList<ReaderLineBox> boxes() const;
    double squeeze() const;

    QPointer<ReaderScreen> m_screen;
    QPointer<ReaderPageModel> m_page;
    int m_column = 0;
    bool m_overlap = false;
    QMetaObject::Connection m_screenConnection;
};

// The reader route's view of its controller: the state the QML pages draw, the operations they
// call, and the page views it makes for the page turner's tiles.
class ReaderScreen : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(Reader3rdLogic *logic READ logic WRITE setLogic NOTIFY logicChanged FINAL)
    Q_PROPERTY(FlipController *flip READ flip NOTIFY logicChanged FINAL)
    Q_PROPERTY(QString panel READ panel NOTIFY panelChanged FINAL)
    Q_PROPERTY(bool menuShown READ menuShown NOTIFY menuShownChanged FINAL)
    Q_PROPERTY(QString flipMode READ flipMode NOTIFY flipModeChanged FINAL)
    Q_PROPERTY(bool scrollMode READ scrollMode NOTIFY scrollModeChanged FINAL)
    Q_PROPERTY(bool vertical READ vertical NOTIFY verticalChanged FINAL)
    Q_PROPERTY(bool scrolling READ scrolling NOTIFY scrollingChanged FINAL)
    Q_PROPERTY(QString bookName READ bookName NOTIFY bookNameChanged FINAL)
    Q_PROPERTY(QString bookTitle READ bookTitle NOTIFY bookTitleChanged FINAL)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY coverUrlChanged FINAL)
    Q_PROPERTY(QString chapterTitle READ chapterTitle NOTIFY chapterTitleChanged FINAL)
    Q_PROPERTY(QString currentChapterTitle READ currentChapterTitle NOTIFY currentChapterTitleChanged FINAL)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressTextChanged FINAL)
    Q_PROPERTY(QString clockText READ clockText NOTIFY clockTextChanged FINAL)
    Q_PROPERTY(double batteryLevel READ batteryLevel NOTIFY batteryLevelChanged FINAL)
    Q_PROPERTY(bool inShelf READ inShelf NOTIFY inShelfChanged FINAL)
    Q_PROPERTY(bool inBookmark READ inBookmark NOTIFY inBookmarkChanged FINAL)
    Q_PROPERTY(bool textBook READ textBook NOTIFY textBookChanged FINAL)
    Q_PROPERTY(bool hasLogin READ hasLogin NOTIFY hasLoginChanged FINAL)
    Q_PROPERTY(bool localBook READ localBook NOTIFY localBookChanged FINAL)
    Q_PROPERTY(QString localError READ localError NOTIFY localErrorChanged FINAL)
    Q_PROPERTY(bool caching READ caching NOTIFY cachingChanged FINAL)
    Q_PROPERTY(double cacheProgress READ cacheProgress NOTIFY cacheProgressChanged FINAL)
    Q_PROPERTY(int pageIndex READ pageIndex NOTIFY pageIndexChanged FINAL)
    Q_PROPERTY(int pageTotal READ pageTotal NOTIFY pageTotalChanged FINAL)
    Q_PROPERTY(int chapterIndex READ chapterIndex NOTIFY chapterIndexChanged FINAL)
    Q_PROPERTY(int chapterTotal READ chapterTotal NOTIFY chapterTotalChanged FINAL)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY sliderValueChanged FINAL)
    Q_PROPERTY(bool sliding READ sliding NOTIFY slidingChanged FINAL)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY textColorChanged FINAL)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY backgroundColorChanged FINAL)
    Q_PROPERTY(double paddingLeft READ paddingLeft NOTIFY paddingLeftChanged FINAL)
    Q_PROPERTY(double paddingRight READ paddingRight NOTIFY paddingRightChanged FINAL)
    Q_PROPERTY(double columnSpacing READ columnSpacing NOTIFY columnSpacingChanged FINAL)
    Q_PROPERTY(int contentFontSize READ contentFontSize NOTIFY contentFontSizeChanged FINAL)
    // The reading preferences the views follow.
    Q_PROPERTY(QString statusHeadLeft READ statusHeadLeft NOTIFY statusHeadLeftChanged FINAL)
    Q_PROPERTY(QString statusHeadRight READ statusHeadRight NOTIFY statusHeadRightChanged FINAL)
    Q_PROPERTY(QString statusFootLeft READ statusFootLeft NOTIFY statusFootLeftChanged FINAL)
    Q_PROPERTY(QString statusFootRight READ statusFootRight NOTIFY statusFootRightChanged FINAL)
    Q_PROPERTY(bool showBatteryValue READ showBatteryValue NOTIFY showBatteryValueChanged FINAL)
    Q_PROPERTY(bool overlap READ overlap NOTIFY overlapChanged FINAL)
    Q_PROPERTY(bool slidePage READ slidePage NOTIFY slidePageChanged FINAL)
    Q_PROPERTY(bool leftHandMode READ leftHandMode NOTIFY leftHandModeChanged FINAL)
    Q_PROPERTY(bool eyeProtection READ eyeProtection NOTIFY eyeProtectionChanged FINAL)
    // Whether a swipe up from the bottom edge leaves the reader (never while pages turn vertically).
    Q_PROPERTY(bool backSwipe READ backSwipe NOTIFY backSwipeChanged FINAL)
    // The panels' colour roles ("primary", "secondaryContainer", ...): the reading theme's scheme,
    // the app's own where the theme gives no seed colour.
    Q_PROPERTY(QVariantMap panelColors READ panelColors NOTIFY panelColorsChanged FINAL)
    // The backgrounds of paged pages (the first page of a chapter may have its own image) and of
    // the scrolling strip: "color" and "image" (a file URL, empty when none).
    Q_PROPERTY(QVariantMap pageBackground READ pageBackground NOTIFY pageBackgroundChanged FINAL)
    Q_PROPERTY(QVariantMap firstPageBackground READ firstPageBackground NOTIFY firstPageBackgroundChanged FINAL)
    Q_PROPERTY(QVariantMap scrollBackground READ scrollBackground NOTIFY scrollBackgroundChanged FINAL)
    // The status bars of pages: "empty", "height" and "padding" (left, top, right, bottom).
    Q_PROPERTY(QVariantMap headBar READ headBar NOTIFY headBarChanged FINAL)
    Q_PROPERTY(QVariantMap footBar READ footBar NOTIFY footBarChanged FINAL)
    // The foot panel's chapter tag for the slider's unit (see sliderTag()).
    Q_PROPERTY(QString sliderTagText READ sliderTagText NOTIFY sliderTagTextChanged FINAL)

public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/qt/qml/Reader/Read3rdView/Reader3rdPage.qml");
    static inline const QString kPageViewUrl = QStringLiteral("qrc:/qt/qml/Reader/Read3rdView/ReaderPage.qml");

    explicit ReaderScreen(QObject *parent = nullptr);
    ~ReaderScreen() override;

    // The reader route shows the reading view; its controller is made from the route's book.
    static void registerRoute();

    Reader3rdLogic *logic() const { return m_logic; }
    QObject *logicObject() const { return m_logic; }
    void setLogicObject(QObject *logic);
    void setLogic(Reader3rdLogic *logic) { setLogicObject(logic); }
    FlipController *flip() const;

    QString panel() const;
    bool menuShown() const;
    QString flipMode() const;
    bool scrollMode() const;
    bool vertical() const;
    bool scrolling() const;
    QString bookName() const;
    QString bookTitle() const;
    QString coverUrl() const;
    QString chapterTitle() const;
    QString currentChapterTitle() const;
    QString progressText() const;
    QString clockText() const;
    double batteryLevel() const;
    bool inShelf() const;
    bool inBookmark() const;
    bool textBook() const;
    bool hasLogin() const;
    bool localBook() const;
    QString localError() const;
    bool caching() const;
    double cacheProgress() const;
    int pageIndex() const;
    int pageTotal() const;
    int chapterIndex() const;
    int chapterTotal() const;
    double sliderValue() const;
    bool sliding() const;
    QColor textColor() const;
    QColor backgroundColor() const;
    double paddingLeft() const;
    double paddingRight() const;
    double columnSpacing() const;
    int contentFontSize() const;
    QString statusHeadLeft() const;
    QString statusHeadRight() const;
    QString statusFootLeft() const;
    QString statusFootRight() const;
    bool showBatteryValue() const;
    bool overlap() const;
    bool slidePage() const;
    bool leftHandMode() const;
    bool eyeProtection() const;
    bool backSwipe() const;
    QVariantMap panelColors() const;
    QVariantMap pageBackground() const { return backgroundOf(false, 1); }
    QVariantMap firstPageBackground() const { return backgroundOf(false, 0); }
    QVariantMap scrollBackground() const { return backgroundOf(true, 0); }
    QVariantMap headBar() const { return barOf(false); }
    QVariantMap footBar() const { return barOf(true); }
    QString sliderTagText() const { return sliderTag(slidePage()); }

    // The read-aloud highlight of a page of the chapter: a character offset, or -1.
    Q_INVOKABLE int highlightOf(const QString &chapterUrl) const;
    // The page background: an image file URL (empty when none) and a colour.
    Q_INVOKABLE QString backgroundImageOf(bool scroll, int pageIndex) const;
    Q_INVOKABLE QColor backgroundColorOf(bool scroll, int pageIndex) const;
    // The status bar of pages: whether it is empty, its height and its padding (left, top, right, bottom).
    Q_INVOKABLE bool barEmpty(bool foot) const;
    Q_INVOKABLE double barHeight(bool foot) const;
    Q_INVOKABLE QVariantList barPadding(bool foot) const;
    // The title of the chapter at `index`, empty when there is none.
    Q_INVOKABLE QString chapterTitleAt(int index) const;
    // The text of the foot panel's chapter tag: the current chapter, or the slider's target.
    Q_INVOKABLE QString sliderTag(bool slidePage) const;
    // A panel by name ("menu", "toc", ...); `toggle` goes back to the menu when it is open.
    Q_INVOKABLE void setPanel(const QString &name, bool toggle = false);
    Q_INVOKABLE void panelBack();
    Q_INVOKABLE void slide(double value);
    // Opens the slider's target; answers the chapter and page opened (-1 when ignored).
    Q_INVOKABLE QVariantList slideEnd(double value, bool slidePage);
    Q_INVOKABLE void action(const QString &name);
    // A page's image list or HTML view: registered under its chapter's URL while `shown`, so
    // the page actions scroll it.
    Q_INVOKABLE void setScrollView(const QString &chapterUrl, QObject *view, bool shown);
    // Leaves the reader: the keep-on-shelf prompt may come first.
    Q_INVOKABLE void goBack();
    // Chapter HTML as shown: scripts and styles dropped, audio and video turned into links.
    Q_INVOKABLE static QString richHtml(const QString &html);
    // Whether a QML file of the app exists (for optional panels).
    Q_INVOKABLE static bool hasQml(const QString &url);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void panelChanged();
    void menuShownChanged();
    void flipModeChanged();
    void scrollModeChanged();
    void verticalChanged();
    void scrollingChanged();
    void bookNameChanged();
    void bookTitleChanged();
    void coverUrlChanged();
    void chapterTitleChanged();
    void currentChapterTitleChanged();
    void progressTextChanged();
    void clockTextChanged();
    void batteryLevelChanged();
    void inShelfChanged();
    void inBookmarkChanged();
    void textBookChanged();
    void hasLoginChanged();
    void localBookChanged();
    void localErrorChanged();
    void cachingChanged();
    void cacheProgressChanged();
    void pageIndexChanged();
    void pageTotalChanged();
    void chapterIndexChanged();
    void chapterTotalChanged();
    void sliderValueChanged();
    void slidingChanged();
    void textColorChanged();
    void backgroundColorChanged();
    void paddingLeftChanged();
    void paddingRightChanged();
    void columnSpacingChanged();
    void contentFontSizeChanged();
    void statusHeadLeftChanged();
    void statusHeadRightChanged();
    void statusFootLeftChanged();
    void statusFootRightChanged();
    void showBatteryValueChanged();
    void overlapChanged();
    void slidePageChanged();
    void leftHandModeChanged();
    void eyeProtectionChanged();
    void backSwipeChanged();
    void panelColorsChanged();
    void pageBackgroundChanged();
    void firstPageBackgroundChanged();
    void scrollBackgroundChanged();
    void headBarChanged();
    void footBarChanged();
    void sliderTagTextChanged();
    // After each batch of input changes, for the items that paint from the controller's state
    // (the text columns, the selection marks) rather than bind to properties.
    void refreshed();
    void logicChanged();
    // The reader is to be left (the page pops its route).
    void leave();

private:
    void attach(Reader3rdLogic *logic);
    void detach();
    QObject *makePageView(ReaderPageTile *tile);
    QVariantMap backgroundOf(bool scroll, int pageIndex) const;
    QVariantMap barOf(bool foot) const;
    void notify();
    void notifyLater();

    QPointer<Reader3rdLogic> m_logic;
    int m_prefListener = -1;
    bool m_complete = false;
    bool m_notifyPending = false;
    std::unique_ptr<QQmlComponent> m_pageComponent;
    QList<QMetaObject::Connection> m_connections;
    ChangedProperties m_changes { this, staticMetaObject, { "logicChanged" } };
};
