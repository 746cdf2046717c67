// The chapter-text road: raw text from the family's loader, cleaned by the replace rules and
// the script conversion, stored in the content database.
#include "business/book/BookOnRead.h"
#include "business/book/EnabledRules.h"

#include "business/bookprops/BookProps.h"
#include "business/cleanup/ReplaceRuleOnRead.h"

#include "SourceAnalyze.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/ReplaceRuleDbm.h"
#include "business/prefs/PrefsRead.h"
#include "core/StringExt.h"

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcBook)

namespace BookOnRead {

namespace {

// An empty text counts as none, so it leads to another attempt to load or clean.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// Picks the rules for titles or for content in their given order; a rule with both scopes appears
// in both selections.
std::vector<ReplaceRule> scopedRules(const std::vector<ReplaceRule> &rules, bool title)
{
    std::vector<ReplaceRule> out;
    for (const ReplaceRule &r : rules)
        if (title ? r.scopeTitle : r.scopeContent)
            out.push_back(r);
    return out;
}

} // namespace

QCoro::Task<std::shared_ptr<Chapter>> api_getChapterContent(
    std::shared_ptr<Book> book, std::shared_ptr<Chapter> chapter, bool onlyDb)
{
    if (hasText(chapter->pureContent))
        co_return chapter;
    // Compared first, so a stored cleaned text made under other rules or another mode is
    // dropped before it could be answered.
    co_await getEnabledRules(book);
    std::optional<ChapterContent> row = co_await Dbm::_getContentDbm().content()->get(chapter->url, book->bookUrl);
    co_return co_await api_getChapterContentOf(std::move(book), std::move(chapter), std::move(row), onlyDb);
}

// Takes the first text it can get: the cleaned one in memory, the cleaned one in the row, then the
// raw one from memory, row or loader, which is cleaned here. The chapter passed in is filled and
// returned, and it may come back without text.
QCoro::Task<std::shared_ptr<Chapter>> api_getChapterContentOf(
    std::shared_ptr<Book> book, std::shared_ptr<Chapter> chapter, std::optional<ChapterContent> row, bool onlyDb)
{
    if (hasText(chapter->pureContent))
        co_return chapter;
    auto contents = Dbm::_getContentDbm().content();
    if (row) {
        if (!row->pureContent.isEmpty()) {
            chapter->pureContent = row->pureContent;
            chapter->pureTitle = row->pureTitle;
            co_return chapter;
        }
        // A row without cleaned text still saves the load, as its raw text and title go through
        // the cleaning below.
        chapter->content = row->content;
        chapter->title = row->title;
    }
    if (!hasText(chapter->content)) {
        if (onlyDb)
            co_return chapter;
        co_await ChapterOnRead::_loadContent(chapter, book);
        // _loadContent swallows its errors, so a missing text is the only sign of failure here.
        if (!hasText(chapter->content))
            co_return chapter;
    }
    // Returns at once when the rules are already there; otherwise the rules used below would not
    // have been computed yet.
    co_await getEnabledRules(book);
    const std::vector<ReplaceRule> rules = EnabledRules::of(*book);
    const QString mode = BookProps::opencc(*book);
    // With no rules and a mode that is empty or "none", cleaning would change nothing. The raw
    // text and title are then used as they are, without a database write.
    const bool needed = !rules.empty() || (!mode.isEmpty() && mode != QLatin1String("none"));
    if (!needed) {
        chapter->pureContent = chapter->content;
        chapter->pureTitle = chapter->title;
        co_return chapter;
    }
    chapter->pureTitle = co_await _dealText(scopedRules(rules, true), chapter->title);
    chapter->pureContent = co_await _dealText(scopedRules(rules, false), chapter->content.value_or(QString()));
    // Stores the cleaned text, so that a later call can be answered from the row until
    // getEnabledRules drops it.
    co_await contents->upsert(ChapterContent::formChapter(*chapter));
    co_return chapter;
}

// Chooses the rules that apply to the book, then compares their ids and the conversion mode with
// those recorded in the book's properties. A difference means the existing cleaned texts were made
// under other settings, so they are dropped in memory and in the database.
QCoro::Task<void> getEnabledRules(std::shared_ptr<Book> book)
{
    if (book->enabledRules)
        co_return;
    const QString mode = PrefsReadControl::openCC();
    const std::vector<ReplaceRule> all = co_await Dbm::replaceRule()->gets();
    // A rule is matched against the book's name, its URL and its origin, by address or by name.
    const QStringList keys { book->name, book->bookUrl, book->origin, book->originName };
    std::vector<ReplaceRule> enabled;
    for (const ReplaceRule &r : all)
        if (r.scoped(keys))
            enabled.push_back(r);
    EnabledRules::set(*book, enabled);

    QList<qint64> ids;
    for (const ReplaceRule &r : enabled)
        ids.append(r.id);
    // Sorting makes the text independent of the order of the query: rules 7 and 3 give "[3, 7]",
    // and no rules give "[]".
    std::sort(ids.begin(), ids.end());
    QStringList parts;
    for (qint64 id : ids)
        parts.append(QString::number(id));
    const QString idText = QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    if (idText == BookProps::replaceRuleIds(*book) && mode == BookProps::opencc(*book))
        co_return;
    // Raw content and titles stay, so the cleaned forms can be made again without another load.
    for (const auto &c : std::as_const(book->chapters)) {
        c->pureTitle.reset();
        c->pureContent.reset();
    }
    BookProps::setReplaceRuleIds(*book, idText);
    BookProps::setOpencc(*book, mode);
    co_await Dbm::_getContentDbm().content()->removePure(book->bookUrl);
}

QCoro::Task<void> pureChapterTitles(std::shared_ptr<Book> book)
{
    co_await getEnabledRules(book);
    // The book's name is passed without replace rules; the title rules apply to chapters alone.
    if (!book->pureName)
        book->pureName = co_await _dealText({}, book->name);
    const std::vector<ReplaceRule> titleRules = scopedRules(EnabledRules::of(*book), true);
    // The loop suspends at each title, and a load may replace the book's list meanwhile; this copy
    // keeps the iteration and its chapters valid.
    const ChapterList chapters = book->chapters;
    for (const auto &c : chapters)
        if (!c->pureTitle)
            c->pureTitle = co_await _dealText(titleRules, c->title);
}

QCoro::Task<void> preloadAt(std::shared_ptr<Book> book, qint64 index)
{
    qCDebug(lcBook).noquote() << "--> preload: " + book->name + QLatin1Char(' ') + QString::number(index);
    const qint64 n = book->chapters.size();
    // The chapter itself comes first, then the ones after it, then the ones before. For index 5 of
    // 20 the order is 5, 6, 7, 4, 3; for index 0 of 2 it is 0, 1.
    std::vector<qint64> order { index };
    for (qint64 i = index + 1; i <= index + 2 && i < n; ++i)
        order.push_back(i);
    for (qint64 i = index - 1; i >= index - 2 && i >= 0; --i)
        order.push_back(i);
    for (qint64 i : order) {
        // Checked against the current size on each turn, since the list may shrink while a text is
        // loading and the starting index was not checked above.
        if (i < 0 || i >= book->chapters.size())
            continue;
        std::shared_ptr<Chapter> chapter = book->chapters[i];
        co_await api_getChapterContent(book, chapter, false);
    }
}

} // namespace BookOnRead

namespace ChapterOnRead {

// Registers itself in contentLoad as loadChapters does in chapterLoad, but ends without passing on
// an error. Those who waited must therefore look at the chapter's content to learn the outcome.
QCoro::Task<void> _loadContent(std::shared_ptr<Chapter> chapter, std::shared_ptr<Book> book)
{
    if (std::shared_ptr<PendingLoad> running = chapter->contentLoad) {
        if (!running->isDone())
            co_await *running;
        co_return;
    }
    auto pending = std::make_shared<PendingLoad>();
    chapter->contentLoad = pending;
    chapter->loading = true;
    // The old texts go before the loader runs, so a loader that fails without setting content
    // cannot leave an outdated text behind.
    chapter->content.reset();
    chapter->pureContent.reset();
    chapter->pureTitle.reset();
    if (chapter->bookUrl.isEmpty())
        chapter->bookUrl = book->bookUrl;
    try {
        auto contents = Dbm::_getContentDbm().content();
        // The stored row and the chapter's gain mark are removed up front and return only after a
        // non-empty text has arrived.
        co_await contents->remove(chapter->url, book->bookUrl);
        co_await roundRobin();
        co_await Dbm::chapter()->removeGain(*chapter);
        const BookFamily fam = BookOnRead::family(*book);
        const FamilyLoader loader = BookLoaders::current().of(fam);
        if (fam != BookFamily::unsupported && loader.content)
            co_await loader.content(book, chapter);
        if (chapter->content && !chapter->content->isEmpty()) {
            // Only a book source's text is markup; the other loaders hand over plain text.
            if (book->type == 0)
                chapter->content = fam == BookFamily::source ? StringExt::pureContent(*chapter->content)
                                                             : StringExt::pureText(*chapter->content);
            co_await contents->upsert(ChapterContent::formChapter(*chapter));
            co_await Dbm::chapter()->gain(*chapter);
        }
    } catch (const std::exception &e) {
        qCWarning(lcBook).noquote() << "text of" << chapter->url << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcBook).noquote() << "text of" << chapter->url << "failed";
    }
    // Reached after success and failure alike, since both handlers end inside this coroutine. The
    // entry is cleared before finish, which resumes the waiters immediately.
    chapter->loading = false;
    if (chapter->contentLoad == pending)
        chapter->contentLoad.reset();
    pending->finish();
}

} // namespace ChapterOnRead
