/*
 * Holds the search keyword and jumps to a hit: the hit's URL picks the chapter, whose text is read
 * if empty and laid out, and the hit's offset then picks the page to open. A URL outside the
 * book's chapter list ends the jump with nothing opened.
 */
#include "ui/read3rd/Read3rdSearch.h"

#include "ui/read3rd/Reader3rdLogic.h"

#include <QPointer>

Read3rdSearch::Read3rdSearch(Reader3rdLogic &reader)
    : QObject(&reader)
    , m_reader(reader)
{
}

Read3rdSearch::~Read3rdSearch() = default;

void Read3rdSearch::setFtsKeyword(const QString &keyword)
{
    m_ftsKeyword = keyword;
    Q_EMIT ftsKeywordChanged();
}

void Read3rdSearch::toFts(FtsResult hit)
{
    m_reader.run(jumpTo(std::move(hit)));
}

QCoro::Task<void> Read3rdSearch::jumpTo(FtsResult hit)
{
    QPointer<Read3rdSearch> self(this);
    const std::shared_ptr<Book> book = m_reader.book();
    std::shared_ptr<Chapter> chapter;
    int index = -1;
    for (qsizetype i = 0; i < book->chapters.size(); ++i)
        if (book->chapters[i]->url == hit.url) {
            chapter = book->chapters[i];
            index = int(i);
            break;
        }
    if (!chapter)
        co_return;
    if (chapter->showContent().isEmpty())
        co_await BookOnRead::api_getChapterContent(book, chapter, true);
    if (!self || m_reader.isClosed())
        co_return;
    chapter->index = index;
    const ReaderPages pages = co_await m_reader.layout()->paginateChapter(chapter);
    if (!self || m_reader.isClosed())
        co_return;
    std::optional<int> target;
    // A cleaned-text offset of 1 or more wins over the raw one: 120 and 140 give 120, 0 and 140
    // give 140.
    const qsizetype offset = hit.offset();
    if (pages)
        for (const ReaderPageData &page : *pages)
            if (page.start <= offset && offset < page.end) {
                target = page.pageIdx;
                break;
            }
    m_reader.openAt(index, target);
}
