/*
 * Maps each supported book family to a pair of coroutines, one for the chapter list and one for a
 * chapter's text. Small adapters bring loaders with other signatures into the common FamilyLoader
 * shape. Callers fetch a pair through current() and of(), then await its functions.
 */
#include "business/book/BookLoaders.h"

#include "business/book/SourceHttp.h"
#include "business/localbook/BookOnEpub.h"
#include "business/localbook/BookOnTxt.h"
#include "business/webbook/BookOnWeb.h"

#include "context/AppContext.h"

namespace {

QCoro::Task<void> loadWebChapters(std::shared_ptr<Book> book, BookCancelToken, ChapterListHook hook)
{
    // The hook may be empty, and calling an empty std::function throws, so it is tested before
    // each report.
    BookOnWeb::ChapterListHook report = [hook](const QList<std::shared_ptr<Chapter>> &list) {
        if (hook)
            hook(list);
    };
    // The book is passed by reference; the shared pointer parameter keeps it alive while this
    // coroutine is suspended.
    co_await BookOnWeb::loadFromWeb(*book, report);
}

QCoro::Task<void> loadWebText(std::shared_ptr<Book>, std::shared_ptr<Chapter> chapter)
{
    co_await ChapterOnWeb::loadContentFromWeb(chapter);
}

} // namespace

BookLoaders::BookLoaders()
{
    // The built-in loaders, one line per family.
    set(BookFamily::source, { &BookOnSource::loadFromSource, &ChapterOnSource::loadContentFromSource });
    set(BookFamily::txt,
        { [](std::shared_ptr<Book> book, BookCancelToken, ChapterListHook hook) {
             return BookOnTxt::loadFromTxt(std::move(book), std::move(hook));
         },
            [](std::shared_ptr<Book> book, std::shared_ptr<Chapter> chapter) -> QCoro::Task<void> {
                // This loader runs synchronously; the co_return below turns the lambda into a
                // coroutine, so an exception reaches whoever awaits the task.
                ChapterOnTxt::loadContentFromTxt(*chapter, *book);
                co_return;
            } });
    set(BookFamily::epub,
        { [](std::shared_ptr<Book> book, BookCancelToken, ChapterListHook hook) {
             return BookOnEpub::loadFromEpub(std::move(book), std::move(hook));
         },
            &ChapterOnEpub::loadContentFromEpub });
    set(BookFamily::web, { &loadWebChapters, &loadWebText });
}

BookLoaders &BookLoaders::current()
{
    return AppContext::current().get<BookLoaders>();
}

void BookLoaders::set(BookFamily family, FamilyLoader loader)
{
    // A second call for the same family replaces its loaders.
    m_loaders[family] = std::move(loader);
}

FamilyLoader BookLoaders::of(BookFamily family) const
{
    auto it = m_loaders.find(family);
    return it == m_loaders.end() ? FamilyLoader {} : it->second;
}
