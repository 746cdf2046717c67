#pragma once

#include "ui/read3rd/engine/ReaderModels.h"
#include "ui/read3rd/engine/ReaderTheme.h"

#include "business/book/BookOnRead.h"
#include "context/ContextSetting.h"
#include "models/Book.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class Reader3rdLogic;
class ScreenTask;

using ReaderPages = std::shared_ptr<const QList<ReaderPageData>>;

// The chapters of the open book laid out as pages at the size and theme shown: the split lines
// and pages kept by chapter URL, the reads ahead of a book's first layout, and the layout of a
// chapter's text (on a worker when it is long or not the chapter shown).
class Read3rdLayout : public QObject
{
    Q_OBJECT
public:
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
    // How many columns a page of this size holds and the size of one: the theme's columns when
    // paging, one column across the whole width in scroll mode (the pages follow one another
    // downwards, so side-by-side columns would read out of order).
    struct ColumnFrame {
        int count = 1;
        QSizeF column;
    };

    // How long a text may be before its layout goes to a worker thread.
    static inline ContextSetting<qsizetype> offThreadChars { 20000 };
    // How many chapters on each side of the one shown keep their pages laid out, besides those
    // the slots reach (more where chapters are a page or two long). Long chapters need no more:
    // the next one out is laid out on a worker as the slots near it.
    static constexpr int kKeptChapters = 1;
    // How many keep their texts: those read ahead around the page shown (BookOnRead::preloadAt).
    static constexpr int kKeptTexts = 2;

    explicit Read3rdLayout(Reader3rdLogic &reader);
    ~Read3rdLayout() override;

    // Of the caches: a layout of an older one is dropped.
    int generation() const { return m_generation; }
    // The chapters laid out now, by URL.
    ReaderPages cachedPages(const QString &chapterUrl) const { return m_pageCache.value(chapterUrl); }
    // The split lines of a chapter kept now, by URL.
    QList<ReaderLine> cachedLines(const QString &chapterUrl) const { return m_lineCache.value(chapterUrl); }
    // Drops every chapter laid out and starts a new generation.
    void clear();
    // Drops the laid-out pages and split lines of the chapters beyond kKeptChapters of
    // `chapterIndex` and outside the slots' reach (`firstReached` to `lastReached`), and the texts
    // beyond kKeptTexts, so that reading on holds no more than those.
    void dropFarChapters(int chapterIndex, int firstReached, int lastReached);
    // Drops a chapter's pages, lines and texts, the stored text too.
    QCoro::Task<void> cleanChapter(std::shared_ptr<Chapter> chapter);
    // Reads what the first layout of `book` needs (its chapter list, its replace rules and the
    // stored text of chapter `chapterIndex`, split into lines) while the screen sets itself up;
    // the layout waits for these reads instead of making them again. The stored list and text
    // are read and split on a worker in one go, with no hop through the UI thread between them.
    static ScreenTask readAhead(Reader3rdLogic *reader, std::shared_ptr<Book> book, int chapterIndex);
    // The chapter list a layout of `chapterIndex` reads: the one read ahead for `book`, else
    // the list read now.
    QCoro::Task<ChapterList> chapterList(std::shared_ptr<Book> book, int chapterIndex);
    // The pages of a chapter whose text is there, laid out once and kept.
    QCoro::Task<ReaderPages> paginateChapter(std::shared_ptr<Chapter> chapter);
    // Asks the worker of the read ahead to lay its chapter out with the current theme and size.
    void askLayoutAhead(LayoutAhead &layout);
    QList<ReaderLine> splitChapter(const Chapter &chapter);
    // The size pages lay their text out in: the view less the theme's padding and status bars.
    QSizeF calcContentSize();
    ColumnFrame columnFrame(const ReaderTheme &theme, QSizeF size);
    // Layouts queued on the workers are not started any more, and one under way ends early.
    void close();

private:
    // The reads ahead of a book's first layout, while they run; the layout takes their list.
    struct ReadAhead;
    // The lines of a chapter split ahead of the book's first layout; the layout takes them when
    // the chapter shows the text they were split from, under the same split preferences.
    struct LinesAhead;
    // The columns laid out from the lines split ahead, once the layout took those lines.
    struct ColumnsAhead;

    static ReaderPages textPages(
        const Chapter &chapter, int chapterIndex, int chapterCount, const ReaderColumns &columns, int columnsPerPage);
    QCoro::Task<ReaderPages> layoutPages(Chapter chapter, int chapterIndex, int chapterCount);

    Reader3rdLogic &m_reader;
    QHash<QString, QList<ReaderLine>> m_lineCache;
    QHash<QString, ReaderPages> m_pageCache;
    int m_generation = 0;
    // Set when the reader closes.
    std::shared_ptr<std::atomic_bool> m_layoutsDropped = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<ReadAhead> m_readAhead;
    std::unique_ptr<LinesAhead> m_linesAhead;
    std::unique_ptr<ColumnsAhead> m_columnsAhead;
};
