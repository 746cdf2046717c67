#pragma once

#include "business/model/Story.h"
#include "context/ContextSetting.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Walks the pages of a web book: its table of contents and the pages of one chapter.
namespace StoryExt {

using StoriesHook = std::function<void(const QList<Story> &stories)>;

// Upper bound of the pages one walk analyses, so an endless chain of generated pages ends.
inline ContextSetting<int> maxPages { 500 };

// The table-of-contents pages around `url`, in page order; `hook` sees the list after every
// page. Fails with "无效的页面" when neither the page nor a link of it is a table of contents.
QCoro::Task<QList<Story>> getTocStories(QString url, QString baseUrl, StoriesHook hook);

// The pages of the chapter at `url`, in reading order.
QCoro::Task<QList<Story>> getContentStories(QString url, QString baseUrl);

// The chapter links of the pages in order, one per URL at its last position.
QList<std::shared_ptr<Chapter>> chaptersFrom(const QList<Story> &stories);

// The page `link` leads to when it looks like a further page of `current`.
QCoro::Task<std::optional<Story>> _getMore(Story current, std::optional<StoryNode> link);

// Whether `next` passes for a further page of `current` (titles or URLs close enough).
bool isSimilarPage(const Story &current, const Story &next);

} // namespace StoryExt
