#include "BookLoaders.h"

#include "SourceHttp.h"

#include "AppContext.h"

BookLoaders::BookLoaders()
{
    // The built-in loaders, one line per family.
    set(BookFamily::source, { &BookOnSource::loadFromSource, &ChapterOnSource::loadContentFromSource });
}

BookLoaders &BookLoaders::current()
{
    return AppContext::current().get<BookLoaders>();
}

void BookLoaders::set(BookFamily family, FamilyLoader loader)
{
    m_loaders[family] = std::move(loader);
}

FamilyLoader BookLoaders::of(BookFamily family) const
{
    auto it = m_loaders.find(family);
    return it == m_loaders.end() ? FamilyLoader {} : it->second;
}
