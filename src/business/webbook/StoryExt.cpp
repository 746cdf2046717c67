#include "business/webbook/StoryExt.h"

#include "business/webbook/Readability.h"
#include "core/StringExt.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace StoryExt {

namespace {

QString hrefOf(const std::optional<StoryNode> &link)
{
    return link ? link->href : QString();
}

// Counts analysed pages against the walk's bound.
struct Budget {
    int left;
    bool take()
    {
        if (left <= 0)
            return false;
        --left;
        return true;
    }
};

using Link = std::optional<StoryNode> Story::*;

// The state of one walk over the pages of a book.
struct Walk {
    QSet<QString> visited;
    Budget budget;
    QList<Story> result;
    StoriesHook hook;
};

} // namespace

// Follows `link` from `from` while it gives new similar pages (and, with `stopAt`, while the
// link differs from that one), putting each at the front or the end; answers the last page.
static QCoro::Task<Story> follow(std::shared_ptr<Walk> walk, Story from, Link link, Link stopAt, bool front)
{
    Story current = std::move(from);
    for (;;) {
        const QString href = hrefOf(current.*link);
        if (href.isEmpty() || (stopAt && href == hrefOf(current.*stopAt)) || !walk->budget.take())
            break;
        std::optional<Story> next = co_await _getMore(current, current.*link);
        if (!next || walk->visited.contains(next->href))
            break;
        walk->visited.insert(next->href);
        if (front)
            walk->result.prepend(*next);
        else
            walk->result.append(*next);
        if (walk->hook)
            walk->hook(walk->result);
        current = std::move(*next);
    }
    co_return current;
}

bool isSimilarPage(const Story &current, const Story &next)
{
    if (next.href == current.href)
        return false;
    return StringExt::levenshteinDistance(next.title, current.title) < 4
        || StringExt::levenshteinDistance(next.href, current.href) < 8
        || StringExt::similar(next.href, current.href) > 80;
}

QCoro::Task<std::optional<Story>> _getMore(Story current, std::optional<StoryNode> link)
{
    if (!link || link->href.isEmpty())
        co_return std::nullopt;
    Story next = co_await Readability::parseStory(link->href, current.href);
    if (!isSimilarPage(current, next))
        co_return std::nullopt;
    co_return next;
}

QCoro::Task<QList<Story>> getTocStories(QString url, QString baseUrl, StoriesHook hook)
{
    auto walk = std::make_shared<Walk>(Walk { {}, Budget { std::max(1, maxPages.get()) }, {}, std::move(hook) });
    auto report = [walk] {
        if (walk->hook)
            walk->hook(walk->result);
    };

    walk->budget.take();
    Story page = co_await Readability::parseStory(url, baseUrl);
    walk->visited.insert(page.href);
    if (!page.isToc) {
        if (!page.toc || page.toc->href.isEmpty())
            throw WebBookError(QStringLiteral("无效的页面"));
        walk->budget.take();
        page = co_await Readability::parseStory(page.toc->href, page.href);
        walk->visited.insert(page.href);
    }
    walk->result = { page };
    report();

    co_await follow(walk, page, &Story::prevPage, nullptr, true);
    co_await follow(walk, page, &Story::nextPage, nullptr, false);
    const Story lastMore = co_await follow(walk, page, &Story::moreToc, nullptr, false);
    if (lastMore.href != page.href)
        co_await follow(walk, lastMore, &Story::nextPage, nullptr, false);

    if (walk->result.size() < 2) {
        // Each candidate of the page is read once; the candidates those pages name join the
        // page's list without being read.
        const QList<StoryNode> candidates = page.maybePages;
        QSet<QString> listed;
        for (const StoryNode &n : candidates)
            listed.insert(n.href);
        for (const StoryNode &candidate : candidates) {
            if (candidate.href.isEmpty() || walk->visited.contains(candidate.href))
                continue;
            if (!walk->budget.take())
                break;
            walk->visited.insert(candidate.href);
            Story more = co_await Readability::parseStory(candidate.href, page.href);
            walk->visited.insert(more.href);
            for (const StoryNode &n : std::as_const(more.maybePages)) {
                if (!listed.contains(n.href)) {
                    listed.insert(n.href);
                    walk->result.first().maybePages.append(n); // the page is still the first
                }
            }
            walk->result.append(std::move(more));
            report();
        }
    }
    co_return walk->result;
}

QCoro::Task<QList<Story>> getContentStories(QString url, QString baseUrl)
{
    auto walk = std::make_shared<Walk>(Walk { {}, Budget { std::max(1, maxPages.get()) }, {}, {} });
    walk->budget.take();
    const Story page = co_await Readability::parseStory(url, baseUrl);
    walk->visited.insert(page.href);
    walk->result = { page };
    // Paging links are followed while they differ from the chapter link of the same direction.
    co_await follow(walk, page, &Story::prevPage, &Story::prevChapter, true);
    co_await follow(walk, page, &Story::nextPage, &Story::nextChapter, false);
    co_return walk->result;
}

QList<std::shared_ptr<Chapter>> chaptersFrom(const QList<Story> &stories)
{
    QList<StoryNode> all;
    for (const Story &s : stories) {
        for (StoryNode node : s.chapters) {
            node.index = all.size();
            all.append(std::move(node));
        }
    }
    // The last link of each URL wins, at its own position.
    QHash<QString, qsizetype> last;
    for (qsizetype i = 0; i < all.size(); ++i)
        last.insert(all.at(i).href, i);
    QList<std::shared_ptr<Chapter>> chapters;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (last.value(all.at(i).href) == i)
            chapters.append(std::make_shared<Chapter>(all.at(i).chapter()));
    }
    return chapters;
}

} // namespace StoryExt
