/*
 * Keeps one flag, whether the page shown is marked, in step with the bookmark table. A settled
 * page or a reload asks the table and passes the answer to setInBookmark(). Toggling writes the
 * table and leaves the flag as it is; the flag is read again when a BookmarkEvent arrives, which
 * needs listen() to have run and close() not yet.
 */
#include "ui/read3rd/Read3rdBookmark.h"

#include "ui/read3rd/Reader3rdLogic.h"

#include "business/dbm/BookmarkDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/model/Bookmark.h"
#include "common/Async.h"
#include "event/AppEvents.h"

#include <QPointer>

Read3rdBookmark::Read3rdBookmark(Reader3rdLogic &reader)
    : QObject(&reader)
    , m_reader(reader)
{
}

Read3rdBookmark::~Read3rdBookmark() = default;

void Read3rdBookmark::setInBookmark(bool marked)
{
    m_inBookmark = marked;
    Q_EMIT inBookmarkChanged();
}

QCoro::Task<void> Read3rdBookmark::toggleBookmark()
{
    // The mark's text is the first line of the first column in slot 0. It stays empty when that
    // slot has no page or the column has no lines.
    QString text;
    if (const std::optional<ReaderPageData> page = m_reader.pageAt(0)) {
        const ReaderColumns columns = page->columnList();
        if (!columns.isEmpty() && !columns.constFirst().isEmpty())
            text = columns.constFirst().constFirst().text;
    }
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const std::shared_ptr<Book> book = m_reader.book();
    Bookmark mark = Bookmark::empty();
    mark.bookUrl = book->bookUrl;
    mark.bookName = book->name;
    mark.bookAuthor = book->author;
    mark.chapterIndex = book->durChapterIndex;
    mark.chapterPos = book->durChapterPos;
    mark.chapterName = m_reader.curChapter()->showTitle();
    mark.content = text;
    mark.bookText = QString();
    if (co_await Dbm::bookmark()->has(mark))
        co_await Dbm::bookmark()->remove(mark);
    else
        co_await Dbm::bookmark()->add(mark);
}

void Read3rdBookmark::toggle()
{
    m_reader.run(toggleBookmark());
}

void Read3rdBookmark::checkPage(const ReaderPageData &page)
{
    Async::detach(updateInBookmark(page));
}

QCoro::Task<void> Read3rdBookmark::updateInBookmark(ReaderPageData page)
{
    // The task is detached and may outlive this object, so the page comes in by value and the flag
    // is set only if the object still lives.
    QPointer<Read3rdBookmark> self(this);
    const bool marked = co_await Dbm::bookmark()->has2(m_reader.book()->bookUrl, page.chIdx, page.pageIdx);
    if (self)
        setInBookmark(marked);
}

void Read3rdBookmark::toBookmark(int chapterIndex, int chapterPos)
{
    m_reader.openAt(chapterIndex, chapterPos);
}

void Read3rdBookmark::listen()
{
    m_subscriptions.push_back(
        Event::bus().on<BookmarkEvent>([this](const BookmarkEvent &) { m_reader.run(reload()); }));
}

void Read3rdBookmark::close()
{
    m_subscriptions.clear();
}

QCoro::Task<void> Read3rdBookmark::reload()
{
    QPointer<Read3rdBookmark> self(this);
    // Held across both reads, so the list goes to the book its rows were read for.
    const std::shared_ptr<Book> book = m_reader.book();
    const std::vector<Bookmark> marks = co_await Dbm::bookmark()->gets(book->bookUrl);
    QVariantList list;
    for (const Bookmark &mark : marks)
        list.append(QString::fromStdString(mark.toJson().dump()));
    book->bookmarks = list;
    const bool marked = co_await Dbm::bookmark()->has2(book->bookUrl, book->durChapterIndex, book->durChapterPos);
    // `self` is tested first, since m_reader is reached through this object.
    if (!self || m_reader.isClosed())
        co_return;
    setInBookmark(marked);
    Q_EMIT m_reader.updated();
}
