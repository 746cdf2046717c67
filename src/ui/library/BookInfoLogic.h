#pragma once

#include "business/book/BookLoaders.h"
#include "business/cachebook/CacheBookService.h"
#include "event/Event.h"
#include "router/ScreenController.h"
#include "ui/components-shared/ChangedProperties.h"
#include "ui/components-shared/TocLogic.h"

#include "models/Book.h"

#include <QQmlEngine>

#include <memory>

// A book's detail page: its facts, its chapter list and what can be done with it (shelf,
// reading, change of source or type, clearing its cached texts, searching its author).
class BookInfoLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page")
    Q_PROPERTY(QString name READ name NOTIFY nameChanged FINAL)
    Q_PROPERTY(QString author READ author NOTIFY authorChanged FINAL)
    Q_PROPERTY(QString intro READ intro NOTIFY introChanged FINAL)
    Q_PROPERTY(QString wordCount READ wordCount NOTIFY wordCountChanged FINAL)
    Q_PROPERTY(QString tagText READ tagText NOTIFY tagTextChanged FINAL)
    Q_PROPERTY(QString originName READ originName NOTIFY originNameChanged FINAL)
    Q_PROPERTY(QString origin READ origin NOTIFY originChanged FINAL)
    Q_PROPERTY(bool isWeb READ isWeb NOTIFY isWebChanged FINAL)
    Q_PROPERTY(QString fullUrl READ fullUrl NOTIFY fullUrlChanged FINAL)
    Q_PROPERTY(QString groupName READ groupName NOTIFY groupNameChanged FINAL)
    Q_PROPERTY(QString latestChapterTitle READ latestChapterTitle NOTIFY latestChapterTitleChanged FINAL)
    Q_PROPERTY(QString durChapterTitle READ durChapterTitle NOTIFY durChapterTitleChanged FINAL)
    Q_PROPERTY(int type READ type NOTIFY typeChanged FINAL)
    Q_PROPERTY(bool onShelf READ onShelf NOTIFY onShelfChanged FINAL)
    Q_PROPERTY(QString shelfButtonText READ shelfButtonText NOTIFY shelfButtonTextChanged FINAL)
    Q_PROPERTY(int chapterCount READ chapterCount NOTIFY chapterCountChanged FINAL)
    // Why the chapter list did not load; empty while it loads or once it has.
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadErrorChanged FINAL)
    Q_PROPERTY(bool ascending READ ascending NOTIFY ascendingChanged FINAL)
    Q_PROPERTY(TocModel *chapters READ chapters CONSTANT FINAL)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY coverUrlChanged FINAL)
    Q_PROPERTY(bool cacheRunning READ cacheRunning NOTIFY cacheChanged FINAL)
    Q_PROPERTY(double cacheProgress READ cacheProgress NOTIFY cacheChanged FINAL)
    Q_PROPERTY(QString cacheText READ cacheText NOTIFY cacheChanged FINAL)
    Q_PROPERTY(double headerRatio READ headerRatio NOTIFY headerRatioChanged FINAL)
    Q_PROPERTY(double toolbarHeight READ toolbarHeight CONSTANT FINAL)
public:
    // The height of the collapsed header (its toolbar).
    static constexpr double kToolbarHeight = 56;

    // `argument`: the book as the routes carry it (its JSON form as a map).
    explicit BookInfoLogic(const QVariant &argument, QObject *parent = nullptr);
    ~BookInfoLogic() override;

    static BookInfoLogic *fromRoute(int routeId);
    // The registry tag: the book URL ("" without a book).
    QString tag() const { return m_book->bookUrl; }
    const std::shared_ptr<Book> &book() const { return m_book; }

    QString name() const { return m_book->name; }
    QString author() const { return m_book->author; }
    QString intro() const { return m_book->intro; }
    QString wordCount() const { return m_book->wordCount; }
    QString tagText() const { return m_book->tag(); }
    QString originName() const { return m_book->originName; }
    QString origin() const { return m_book->origin; }
    bool isWeb() const;
    QString fullUrl() const { return m_book->fullUrl(); }
    QString groupName() const { return m_groupName; }
    QString latestChapterTitle() const { return m_book->latestChapterTitle; }
    QString durChapterTitle() const { return m_book->durChapterTitle; }
    int type() const { return int(m_book->type); }
    bool onShelf() const { return m_book->order >= 1; }
    QString shelfButtonText() const;
    int chapterCount() const { return int(m_book->chapters.size()); }
    bool ascending() const { return m_ascending; }
    TocModel *chapters() { return &m_toc; }
    // The book's own cover (not the custom one), the header's background.
    QString coverUrl() const { return m_book->coverUrl; }
    const CacheBookPtr &cacheRecord() const { return m_cacheRecord; }
    bool cacheRunning() const;
    double cacheProgress() const;
    QString cacheText() const;

    // The author's name without the words that say "author"; empty when nothing else is there.
    static QString authorKeyword(const QString &author);
    // How far a header of `expandedHeight` has collapsed after a scroll by `offset`: 0 open,
    // 1 down to its toolbar; a header no taller than its toolbar counts as collapsed.
    static double headerRatioOf(double offset, double expandedHeight);
    double headerRatio() const { return m_headerRatio; }
    double toolbarHeight() const { return kToolbarHeight; }
    Q_INVOKABLE void onScroll(double offset, double expandedHeight);

    // The stored index of the chapter shown on row `row` (the order may be reversed).
    int chapterIndexOfRow(int row) const;

    // Opens the reader at the start of the chapter of a row (-1: the first chapter).
    Q_INVOKABLE void toBookRead(int row);
    Q_INVOKABLE void toReadingChapter();
    Q_INVOKABLE void toLatestChapter();
    Q_INVOKABLE void exchange();
    Q_INVOKABLE void addToShelf() { shelfTask(); }
    Q_INVOKABLE void changeSource() { changeSourceTask(); }
    Q_INVOKABLE void changeBookType(int type) { typeTask(type); }
    Q_INVOKABLE void toSearchAuthor() { searchAuthorTask(); }
    Q_INVOKABLE void toWeb();
    Q_INVOKABLE void loadBook() { loadTask(); }
    QString loadError() const { return m_loadError; }
    // Starts or pauses the background caching of the book.
    Q_INVOKABLE void cache() { cacheTask(); }
    Q_INVOKABLE void exportBook();

    // Done when the work is done (tests and the page's confirm).
    QCoro::Task<void> clearCache();
    Q_INVOKABLE void confirmClear() { clearTask(); }

Q_SIGNALS:
    void nameChanged();
    void authorChanged();
    void introChanged();
    void wordCountChanged();
    void tagTextChanged();
    void originNameChanged();
    void originChanged();
    void isWebChanged();
    void fullUrlChanged();
    void groupNameChanged();
    void latestChapterTitleChanged();
    void durChapterTitleChanged();
    void typeChanged();
    void onShelfChanged();
    void shelfButtonTextChanged();
    void chapterCountChanged();
    void loadErrorChanged();
    void ascendingChanged();
    void coverUrlChanged();
    void refreshEnded(bool success);
    void cacheChanged();
    void headerRatioChanged();

protected:
    void onReady() override;
    void onClose() override;

private:
    void rebuild();
    void openAt(int index);
    ScreenTask loadTask();
    // Follows the book to the copy that replaced it (a change of source made elsewhere).
    ScreenTask followTask();
    ScreenTask shelfTask();
    ScreenTask changeSourceTask();
    ScreenTask typeTask(int type);
    ScreenTask searchAuthorTask();
    ScreenTask clearTask();
    ScreenTask groupTask();
    ScreenTask cacheTask();
    void setCacheRecord(CacheBookPtr record);

    std::shared_ptr<Book> m_book;
    QString m_groupName;
    bool m_firstLoad = true;
    Subscription m_shelfSub;
    QString m_loadError;
    bool m_ascending = true;
    double m_headerRatio = 0;
    BookCancelToken m_cancel;
    TocModel m_toc;
    QMetaObject::Connection m_tocUpdates;
    CacheBookPtr m_cacheRecord;
    std::vector<QMetaObject::Connection> m_cacheUpdates;
    ChangedProperties m_changes { this, staticMetaObject, { "cacheChanged", "headerRatioChanged" } };
};
