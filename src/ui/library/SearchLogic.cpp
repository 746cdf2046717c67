/*
 * Drives the search page from typed text to a results page. Each text change queries the library
 * under a new ticket and syncs the answer into the book list, while separate loads fill the
 * keyword history, the engines and the source figures. Starting a search opens a web address,
 * sends the user to pick sources, or stores the keyword and then restarts or opens its results
 * page. Database and routing work runs in coroutines, so members may change across each co_await.
 * Edit mode keeps its selection as book URLs, and bulk actions work on the selected books
 * currently listed.
 */
#include "ui/library/SearchLogic.h"

#include "business/book/BookUtils.h"
#include "business/bookprops/BookProps.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookRemovalDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SearchKeywordDbm.h"
#include "business/dbm/SiteDbm.h"
#include "business/prefs/PrefsOther.h"
#include "business/table/BookFetch.h"
#include "common/Async.h"
#include "common/ServiceSignals.h"
#include "common/Tr.h"
#include "core/StringExt.h"
#include "router/BookExtra.h"
#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/exportops/ExportOps.h"
#include "ui/library/RouteOpen.h"
#include "ui/shelfops/BookShelfOps.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

QString webRoute()
{
    return QStringLiteral("/web");
}

QString resultRoute()
{
    return QStringLiteral("/result");
}

} // namespace

SearchLogic::SearchLogic(QObject *parent)
    : ScreenController(parent)
{
    // The source tips are texts of the current language.
    connect(AppTranslation::instance(), &AppTranslation::localeChanged, this, [this] { m_changes.update(); });
    showTypes();
    m_changes.reset();
}

void SearchLogic::onReady()
{
    QString keyword;
    // The keyword parameter is read only when the top route is the search page; otherwise it stays
    // empty. An empty keyword equals the initial m_keyword, so onChanged then returns without a
    // query.
    if (const auto top = Router::instance().top(); top && R::baseName(top->name) == QLatin1String("/search"))
        keyword = Router::instance().parameters(top->id).value(QStringLiteral("keyword")).toString();
    setField(keyword);
    Q_EMIT focusRequested();
    Async::detach(loadKeywords());
    Async::detach(loadEngines());
    Async::detach(loadSearch());
}

void SearchLogic::setField(const QString &text)
{
    Q_EMIT fieldTextRequested(text);
    onChanged(text);
}

void SearchLogic::onChanged(const QString &text, bool force)
{
    // `force` is for callers that changed the books themselves and need the same text queried
    // again.
    if (text == m_keyword && !force)
        return;
    m_keyword = text;
    Q_EMIT keywordChanged();
    // Typing "a" then "ab" starts queries with tickets 1 and 2. If answer 1 arrives last, it no
    // longer equals m_ticket and is dropped.
    queryBooks(text, ++m_ticket);
}

ScreenTask SearchLogic::queryBooks(QString text, quint64 ticket)
{
    BookFetch fetch(1, 10000);
    fetch.name = text;
    fetch.onShelf = PrefsOther::onlySearchShelf();
    std::vector<Book> found = co_await Dbm::book()->gets(fetch);
    // A later keystroke asked again: this answer belongs to an older text.
    if (ticket != m_ticket)
        co_return;
    std::vector<std::shared_ptr<Book>> books;
    books.reserve(found.size());
    for (Book &b : found)
        books.push_back(std::make_shared<Book>(std::move(b)));
    // Each query makes new Book objects, and sync compares pointers, so a non-empty list is always
    // reset, even when the same books come back. This is why the selection holds URLs and not
    // pointers.
    m_books.sync(books);
    m_changes.update();
}

QCoro::Task<void> SearchLogic::loadKeywords()
{
    // The controller can be destroyed while the queries run. The guard is taken before the first
    // wait and checked before any member is touched.
    QPointer<SearchLogic> self(this);
    const std::vector<SearchKeyword> hots = co_await Dbm::searchKeyword()->getHots();
    const std::vector<SearchKeyword> recents = co_await Dbm::searchKeyword()->getRecents();
    if (!self)
        co_return;
    m_hot.clear();
    for (const auto &k : hots)
        m_hot << k.word;
    m_recent.clear();
    for (const auto &k : recents)
        m_recent << k.word;
    m_changes.update();
}

QCoro::Task<void> SearchLogic::addKeyword(QString word)
{
    // The word is stored even if the page closes meanwhile; only the reload of the lists depends
    // on the controller.
    QPointer<SearchLogic> self(this);
    co_await Dbm::searchKeyword()->add(word);
    if (self)
        co_await self->loadKeywords();
}

void SearchLogic::removeKeyword(const QString &word)
{
    removeTask(word);
}

ScreenTask SearchLogic::removeTask(QString word)
{
    // The deletion must end before the lists are read, or they could still hold the word.
    co_await Dbm::searchKeyword()->remove(word);
    co_await loadKeywords();
}

void SearchLogic::cleanKeywords()
{
    cleanTask();
}

ScreenTask SearchLogic::cleanTask()
{
    co_await Dbm::searchKeyword()->removeAll();
    co_await loadKeywords();
}

QCoro::Task<void> SearchLogic::loadEngines()
{
    QPointer<SearchLogic> self(this);
    std::vector<Site> engines = co_await Dbm::engine()->gets();
    if (!self)
        co_return;
    m_engines = std::move(engines);
    // Rows keep the order of m_engines, because toEngine uses the row number as an index into it.
    std::vector<EngineRow> rows;
    for (const Site &s : m_engines)
        rows.push_back({ s.name, s.url });
    m_engineRows.setRows(std::move(rows));
    m_changes.update();
}

QSet<qint64> SearchLogic::typeSet() const
{
    QSet<qint64> types;
    for (int t : m_chosenTypes)
        types.insert(t);
    return types;
}

QCoro::Task<void> SearchLogic::loadSearch()
{
    QPointer<SearchLogic> self(this);
    const QSet<qint64> types = typeSet();
    const qint64 count = co_await Dbm::source()->activeCount(types);
    std::optional<BookSource> first = co_await Dbm::source()->getFirstActive(types);
    QSet<QString> groups, urls;
    for (const QString &g : PrefsOther::selectedSourceGroups())
        groups.insert(g);
    for (const QString &u : PrefsOther::selectedSources())
        urls.insert(u);
    std::vector<BookSource> chosen = co_await Dbm::source()->getByGroupsAndUrls(groups, urls, types);
    // All reads are finished by now, so the count, the first source and the chosen list change
    // together, with no wait between them.
    if (!self)
        co_return;
    m_activeCount = count;
    m_firstActive = std::move(first);
    m_chosen.clear();
    for (BookSource &s : chosen)
        m_chosen.push_back(std::make_shared<BookSource>(std::move(s)));
    m_changes.update();
}

QString SearchLogic::sourceTips() const
{
    if (m_activeCount == 0)
        return Tr::text(QStringLiteral("search_tips_none"));
    // With 12 active sources, n is 12 and m is the first one's name cut to 5. The count and the
    // first source come from separate queries, so the source is checked on its own.
    return Tr::text(QStringLiteral("search_tips_all"),
        { { QStringLiteral("m"), StringExt::ellipsis(m_firstActive ? m_firstActive->bookSourceName : QString(), 5) },
            { QStringLiteral("n"), m_activeCount } });
}

QString SearchLogic::specifyTips() const
{
    if (m_chosen.empty())
        return Tr::text(QStringLiteral("search_tips_noSpecify"));
    return Tr::text(QStringLiteral("search_tips_specify"),
        { { QStringLiteral("m"), StringExt::ellipsis(m_chosen.front()->bookSourceName, 5) },
            { QStringLiteral("n"), qint64(m_chosen.size()) } });
}

// Builds all rows anew from m_chosenTypes, so that set must be changed before this is called.
void SearchLogic::showTypes()
{
    std::vector<TypeChoiceRow> rows;
    for (qint64 t : Book::supportedTypes())
        rows.push_back({ int(t), m_chosenTypes.contains(int(t)) });
    m_types.setRows(std::move(rows));
}

void SearchLogic::setTypeChecked(int type, bool checked)
{
    if (checked)
        m_chosenTypes.insert(type);
    else
        m_chosenTypes.remove(type);
    showTypes();
    m_changes.update();
    // The active count, the first source and the chosen sources are all filtered by type, so they
    // are read again.
    Async::detach(loadSearch());
}

QString SearchLogic::engineUrl(const QString &pattern, const QString &keyword)
{
    QString url = pattern;
    const int at = url.indexOf(QLatin1String("{query}"));
    // 7 is the length of "{query}". The pattern "s?q={query}" with the keyword "ab" gives
    // "s?q=ab"; a pattern without the placeholder is returned as it is.
    if (at >= 0)
        url.replace(at, 7, keyword);
    return url;
}

void SearchLogic::toEngine(int index)
{
    if (index < 0 || index >= int(m_engines.size()))
        return;
    const Site &site = m_engines.at(size_t(index));
    // The parameters are built now and passed by value: m_engines may be replaced while the
    // keyword is being stored.
    engineTask(m_keyword,
        { { QStringLiteral("url"), engineUrl(site.url, m_keyword) }, { QStringLiteral("title"), site.name },
            { QStringLiteral("transcode"), QStringLiteral("true") } });
}

ScreenTask SearchLogic::engineTask(QString keyword, QVariantMap parameters)
{
    co_await addKeyword(keyword);
    co_await Router::instance().push(webRoute(), {}, parameters);
}

void SearchLogic::toChooseSourcePage()
{
    choose();
}

ScreenTask SearchLogic::choose()
{
    // Waits until the pushed page has gone, so that loadSearch reads the choices made there.
    co_await Router::instance().push(QStringLiteral("/source/choose"));
    co_await loadSearch();
}

void SearchLogic::toSourcePage()
{
    sources();
}

ScreenTask SearchLogic::sources()
{
    co_await Router::instance().push(QStringLiteral("/source"));
    co_await loadSearch();
}

// The order of the checks matters: a web address needs no sources, and a missing active source is
// dealt with before a missing choice of sources.
void SearchLogic::run(bool specify)
{
    const QString keyword = m_keyword;
    if (keyword.isEmpty())
        return;
    static const QRegularExpression web(QStringLiteral("^https?://"));
    // Lower case serves the match only, so an upper-case scheme counts too and the keyword is
    // opened as typed. This path adds nothing to the history.
    if (web.match(keyword.toLower()).hasMatch()) {
        openRoute(webRoute(), {},
            { { QStringLiteral("url"), keyword }, { QStringLiteral("transcode"), QStringLiteral("true") } });
        return;
    }
    if (m_activeCount == 0)
        return toSourcePage();
    if (specify && m_chosen.empty())
        return toChooseSourcePage();
    QStringList types;
    for (int t : m_chosenTypes)
        types << QString::number(t);
    // A set has no fixed order; sorting gives one choice of types one string. The order is that of
    // text: 0, 8 and 32 give "0,32,8".
    types.sort();
    runTask(
        specify, { { QStringLiteral("keyword"), keyword }, { QStringLiteral("types"), types.join(QLatin1Char(',')) } });
}

ScreenTask SearchLogic::runTask(bool specify, QVariantMap parameters)
{
    // A copy, as m_keyword can change while the keyword is being stored.
    const QString keyword = m_keyword;
    co_await addKeyword(keyword);
    const bool withChosen = specify && !m_chosen.empty();
    // The registry is asked for an open results controller with this keyword. If there is one, it
    // is restarted and the pages above the nearest results page are popped, instead of stacking a
    // second page for the same keyword.
    if (auto *result = ControllerRegistry::instance().find<ResultLogic>(keyword.trimmed())) {
        result->restart(withChosen ? std::optional<SourceList>(m_chosen) : std::nullopt);
        const QString route = resultRoute();
        Router::instance().popUntil([route](const RouteRef &r) { return R::baseName(r.name) == route; });
        co_return;
    }
    // An invalid argument stands for every active source.
    const QVariant argument = withChosen ? QVariant::fromValue(m_chosen) : QVariant();
    openRoute(resultRoute(), argument, parameters);
}

void SearchLogic::openBook(int row)
{
    const auto book = m_books.bookAt(row);
    if (!book)
        return;
    // While editing, a tap only toggles the selection: nothing is opened and no keyword is stored.
    if (m_editing) {
        toggleSelect(row);
        return;
    }
    Async::detach(BookExtra::toReadOrAction(*book));
    Async::detach(addKeyword(m_keyword));
}

void SearchLogic::onAction(int row, const QString &key)
{
    const auto book = m_books.bookAt(row);
    if (!book)
        return;
    // Comes before the key is examined, so even an unsupported action stores the keyword.
    Async::detach(addKeyword(m_keyword));
    if (key == QLatin1String("book_details")) {
        openRoute(QStringLiteral("/book"), BookExtra::routeArgument(*book));
    } else if (key == QLatin1String("shelf_shiftOut") || key == QLatin1String("shelf_shiftIn")) {
        Async::detach(BookUtils::shift(book, key == QLatin1String("shelf_shiftIn")));
    } else if (key == QLatin1String("common_pin")) {
        togglePin(book);
    } else if (key == QLatin1String("book_rename")) {
        renameBook(book);
    } else if (key == QLatin1String("book_cover")) {
        Async::detach(BookUtils::changeCover(book));
    } else if (key == QLatin1String("shelf_moveTo")) {
        Async::detach(BookUtils::moveBookToGroup(book));
    } else if (key == QLatin1String("common_delete")) {
        removeBooks({ book });
    } else {
        ServiceSignals::toast(Tr::text(QStringLiteral("common_unsupported")), 2000);
    }
}

ScreenTask SearchLogic::togglePin(std::shared_ptr<Book> book)
{
    // The flag is flipped on the listed book and written to the database before the forced query,
    // which reads the books from there again.
    BookProps::setPin(*book, !BookProps::pin(*book));
    co_await Dbm::book()->updateConfig(*book);
    onChanged(m_keyword, true);
}

ScreenTask SearchLogic::renameBook(std::shared_ptr<Book> book)
{
    if (co_await BookUtils::rename(book))
        onChanged(m_keyword, true);
}

ScreenTask SearchLogic::removeBooks(std::vector<std::shared_ptr<Book>> books)
{
    if (!co_await BookUtils::removeBooks(books))
        co_return;
    // Copied after the wait, so selection changes made during the removal are kept. A removal that
    // returns false leaves both selection and list alone.
    QStringList kept = m_selection;
    for (const auto &b : books)
        kept.removeAll(b->bookUrl);
    setSelection(kept);
    onChanged(m_keyword, true);
}

// Equal lists send no signal. The comparison includes the order of the URLs.
void SearchLogic::setSelection(QStringList urls)
{
    if (urls == m_selection)
        return;
    m_selection = std::move(urls);
    Q_EMIT selectionChanged();
}

// With u1 and u2 selected and u2 and u3 listed, only u2 is returned: a URL picked under another
// keyword stays selected but is not acted on.
std::vector<std::shared_ptr<Book>> SearchLogic::selectedElements() const
{
    std::vector<std::shared_ptr<Book>> out;
    for (const auto &b : m_books.books()) {
        if (m_selection.contains(b->bookUrl))
            out.push_back(b);
    }
    return out;
}

void SearchLogic::toggleEdit()
{
    m_editing = !m_editing;
    m_selection.clear();
    // Emitted directly, because this signal also announces `editing`; setSelection would stay
    // silent when the selection was already empty.
    Q_EMIT selectionChanged();
}

void SearchLogic::changeEdit()
{
    m_editing = false;
    m_selection.clear();
    Q_EMIT selectionChanged();
}

void SearchLogic::toggleSelect(int row)
{
    const auto book = m_books.bookAt(row);
    if (!book)
        return;
    QStringList urls = m_selection;
    // removeOne returns false when the URL was not selected, and then it is added.
    if (!urls.removeOne(book->bookUrl))
        urls.append(book->bookUrl);
    setSelection(urls);
}

void SearchLogic::toggleSelection()
{
    QStringList urls;
    // With 3 books listed, 1 selected URL leads to all 3 being selected, and 3 selected URLs to
    // none. The result replaces the old selection, including URLs of books not listed now.
    if (m_selection.size() < m_books.count()) {
        for (const auto &b : m_books.books())
            urls.append(b->bookUrl);
    }
    setSelection(urls);
}

void SearchLogic::shareSelection()
{
    const auto books = selectedElements();
    Async::detach(BookOnRead::shareList(QList<std::shared_ptr<Book>>(books.cbegin(), books.cend())));
}

void SearchLogic::exportSelection()
{
    const auto books = selectedElements();
    if (books.empty()) {
        ServiceSignals::toast(Tr::text(QStringLiteral("shelf_exportTips")), 2000);
        return;
    }
    // The list is a parameter and not a capture: a parameter moves into the coroutine's frame,
    // while a capture would die with the temporary lambda at the end of this statement.
    Async::detach([](QList<std::shared_ptr<Book>> list) -> QCoro::Task<void> {
        co_await BookOnRead::exports(std::move(list));
    }(QList<std::shared_ptr<Book>>(books.cbegin(), books.cend())));
}

void SearchLogic::removeSelection()
{
    removeBooks(selectedElements());
}

void SearchLogic::shiftOutSelection()
{
    shiftOutTask(selectedElements());
}

// Works on the books selected at the call, whatever is tapped during the wait. The forced query
// comes after the removal so that it sees the new shelf state.
ScreenTask SearchLogic::shiftOutTask(std::vector<std::shared_ptr<Book>> books)
{
    co_await Dbm::bookRemoval()->removeShelves(QList<std::shared_ptr<Book>>(books.cbegin(), books.cend()));
    setSelection({});
    onChanged(m_keyword, true);
}

void SearchLogic::moveSelection()
{
    moveTask(selectedElements());
}

ScreenTask SearchLogic::moveTask(std::vector<std::shared_ptr<Book>> books)
{
    co_await BookUtils::moveBooksToGroup(std::move(books));
    // Runs once the move call returns, whatever its outcome; the books are not queried again here.
    setSelection({});
}
