#include "StoryExt.h"

#include "Readability.h"
#include "StringExt.h"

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

} // namespace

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
    QSet<QString> visited;
    Budget budget { std::max(1, maxPages.get()) };
    auto report = [&hook](const QList<Story> &list) {
        if (hook)
            hook(list);
    };

    budget.take();
    Story page = co_await Readability::parseStory(url, baseUrl);
    visited.insert(page.href);
    if (!page.isToc) {
        if (!page.toc || page.toc->href.isEmpty())
            throw WebBookError(QStringLiteral("无效的页面"));
        budget.take();
        page = co_await Readability::parseStory(page.toc->href, page.href);
        visited.insert(page.href);
    }
    QList<Story> result { page };
    report(result);

    // Follows `pick` from `from` while it gives new similar pages; each goes through `put`.
    auto follow = [&](Story from, std::optional<StoryNode> (*pick)(const Story &), bool front) -> QCoro::Task<Story> {
        Story current = std::move(from);
        for (;;) {
            const std::optional<StoryNode> link = pick(current);
            if (!link || link->href.isEmpty() || !budget.take())
                break;
            std::optional<Story> next = co_await _getMore(current, link);
            if (!next || visited.contains(next->href))
                break;
            visited.insert(next->href);
            if (front)
                result.prepend(*next);
            else
                result.append(*next);
            report(result);
            current = std::move(*next);
        }
        co_return current;
    };
    const auto prevPage = +[](const Story &s) { return s.prevPage; };
    const auto nextPage = +[](const Story &s) { return s.nextPage; };
    const auto moreToc = +[](const Story &s) { return s.moreToc; };

    co_await follow(page, prevPage, true);
    co_await follow(page, nextPage, false);
    const Story lastMore = co_await follow(page, moreToc, false);
    if (lastMore.href != page.href)
        co_await follow(lastMore, nextPage, false);

    if (result.size() < 2) {
        // Each candidate of the page is read once; the candidates those pages name join the
        // page's list without being read.
        const QList<StoryNode> candidates = page.maybePages;
        QSet<QString> listed;
        for (const StoryNode &n : candidates)
            listed.insert(n.href);
        for (const StoryNode &candidate : candidates) {
            if (candidate.href.isEmpty() || visited.contains(candidate.href))
                continue;
            if (!budget.take())
                break;
            visited.insert(candidate.href);
            Story more = co_await Readability::parseStory(candidate.href, page.href);
            visited.insert(more.href);
            for (const StoryNode &n : std::as_const(more.maybePages)) {
                if (!listed.contains(n.href)) {
                    listed.insert(n.href);
                    result.first().maybePages.append(n); // the page is still the first
                }
            }
            result.append(std::move(more));
            report(result);
        }
    }
    co_return result;
}

QCoro::Task<QList<Story>> getContentStories(QString url, QString baseUrl)
{
    QSet<QString> visited;
    Budget budget { std::max(1, maxPages.get()) };
    budget.take();
    const Story page = co_await Readability::parseStory(url, baseUrl);
    visited.insert(page.href);
    QList<Story> result { page };

    // Follows the paging link while it differs from the chapter link of the same direction.
    using Link = std::optional<StoryNode> Story::*;
    auto walk = [&](Link pageLink, Link chapterLink, bool front) -> QCoro::Task<void> {
        Story current = page;
        while (hrefOf(current.*pageLink) != hrefOf(current.*chapterLink) && !hrefOf(current.*pageLink).isEmpty()
            && budget.take()) {
            std::optional<Story> next = co_await _getMore(current, current.*pageLink);
            if (!next || visited.contains(next->href))
                break;
            visited.insert(next->href);
            if (front)
                result.prepend(*next);
            else
                result.append(*next);
            current = std::move(*next);
        }
    };
    co_await walk(&Story::prevPage, &Story::prevChapter, true);
    co_await walk(&Story::nextPage, &Story::nextChapter, false);
    co_return result;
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
