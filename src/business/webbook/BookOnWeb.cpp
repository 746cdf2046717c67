/*
 * Turns analysed web pages into books, chapter lists and chapter text. Loading pages and following
 * links is left to Readability and StoryExt; the code here converts the Story values they return
 * and completes addresses. fromStory makes the book, whose addresses feed loadFromWeb, and the
 * bookUrl set on each chapter there serves loadContentFromWeb as the base for the chapter's own
 * address.
 */
#include "business/webbook/BookOnWeb.h"

#include "business/webbook/Readability.h"
#include "business/webbook/StoryExt.h"
#include "core/HtmlTree.h"
#include "core/RegExps.h"
#include "core/StringExt.h"

#include <QCoroTimer>

namespace BookOnWeb {

QCoro::Task<void> loadFromWeb(QString tocUrl, QString bookUrl, ChapterListHook hook)
{
    // Stories arrive as the whole list so far, not as an addition, so each report replaces the one
    // before. The chapters are new objects every time.
    StoryExt::StoriesHook onPages = [bookUrl, hook](const QList<Story> &stories) {
        QList<std::shared_ptr<Chapter>> chapters = StoryExt::chaptersFrom(stories);
        for (const auto &c : chapters)
            c->bookUrl = bookUrl;
        if (hook)
            hook(chapters);
    };
    co_await StoryExt::getTocStories(tocUrl, bookUrl, onPages);
}

QCoro::Task<void> loadFromWeb(const Book &book, ChapterListHook hook)
{
    return loadFromWeb(book.tocUrl, book.bookUrl, std::move(hook));
}

void mesh(Book &book, const StoryBook &facts)
{
    if (!facts.name.isEmpty())
        book.name = facts.name;
    if (!facts.cover.isEmpty())
        book.coverUrl = facts.cover;
    if (!facts.intro.isEmpty())
        book.intro = facts.intro;
    if (!facts.author.isEmpty())
        book.author = facts.author;
    if (!facts.kind.isEmpty())
        book.kind = facts.kind;
    if (!facts.url.isEmpty()) {
        book.bookUrl = facts.url;
        book.tocUrl = facts.url;
    }
}

QCoro::Task<Book> fromStory(Story story, QString pageUrl)
{
    if (!story.isBook)
        throw WebBookError(QStringLiteral("无效的网页: ") + story.href);
    const bool hasToc = story.toc && !story.toc->href.isEmpty();
    QString reference = pageUrl;
    if (!story.isToc && hasToc)
        reference = StringExt::completeLink(story.toc->href, pageUrl);
    const QString prefix = StringExt::findLongestCommonPrefix(reference, story.href);
    // A page that is not itself the contents is swapped for its contents page, so the title,
    // address and facts below all come from the latter.
    if (!story.isToc) {
        if (!hasToc)
            throw WebBookError(QStringLiteral("无效的目录"));
        story = co_await Readability::parseStory(story.toc->href, prefix);
    }
    Book book = Book::empty();
    book.bookUrl = StringExt::completeLink(story.href, prefix);
    book.tocUrl = book.bookUrl;
    book.name = StringExt::suitableTitle(story.title);
    book.originName = QStringLiteral("Web");
    if (story.book) {
        StoryBook facts = *story.book;
        facts.url = StringExt::completeLink(facts.url, prefix);
        facts.cover = StringExt::completeLink(facts.cover, prefix);
        // Facts go in last, so a non-empty one wins over the title and addresses taken from the
        // page.
        mesh(book, facts);
    }
    co_return book;
}

} // namespace BookOnWeb

namespace ChapterOnWeb {

QString pageText(const QString &textContent)
{
    QString text = textContent;
    // A tag becomes a line break instead of vanishing, so words on either side of it stay apart.
    text.replace(RegExps::htmlTag(), QStringLiteral("\n"));
    text.replace(RegExps::htmlWhiteSpace(), QStringLiteral("\n"));
    // Only text and character references are left: the parse decodes the references.
    return HtmlTree::parseDivFragment(text)->root().text();
}

QCoro::Task<QString> contentFromWeb(QString chapterUrl, QString bookUrl)
{
    const QList<Story> pages = co_await StoryExt::getContentStories(chapterUrl, bookUrl);
    co_await QCoro::sleepFor(std::chrono::microseconds(50));
    QStringList texts;
    for (const Story &page : pages)
        texts.append(pageText(page.textContent));
    const QString content = StringExt::pureText(texts.join(QLatin1Char('\n')));
    co_return content.isEmpty() ? kEmptyText : content;
}

QCoro::Task<void> loadContentFromWeb(std::shared_ptr<Chapter> chapter)
{
    // The shared pointer keeps the chapter alive over the wait, and a failed load throws before
    // the old content is touched.
    chapter->content = co_await contentFromWeb(chapter->url, chapter->bookUrl);
}

} // namespace ChapterOnWeb
