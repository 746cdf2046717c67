/*
 * Carries out the book actions of the reader: opening other pages, changing the source, caching,
 * logging in and removing the book. Simple navigation is pushed directly, while work that touches
 * the reader afterwards runs as a coroutine through m_reader.run. The user may leave during any
 * wait, so these coroutines check that this object exists and the reader is open before using it
 * again.
 */
#include "ui/read3rd/Read3rdBookActions.h"

#include "ui/read3rd/Reader3rdLogic.h"

#include "business/book/BookUtils.h"
#include "business/dbm/BookRemovalDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "common/Async.h"
#include "common/Version.h"
#include "core/RegExps.h"
#include "router/Router.h"
#include "ui/bookops/ChangeSource.h"
#include "ui/shelfops/BookShelfOps.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

#include <algorithm>

Read3rdBookActions::Read3rdBookActions(Reader3rdLogic &reader)
    : QObject(&reader)
    , m_reader(reader)
{
}

Read3rdBookActions::~Read3rdBookActions() = default;

std::optional<double> Read3rdBookActions::speechPercent() const
{
    const std::optional<ReaderPageData> page = m_reader.pageAt(0);
    if (!page)
        return std::nullopt;
    // The title counts as text in front of the chapter, in both the position and the length. With
    // a title of 10 characters, a start of 490 and a total of 990, the result is 500 / 1000 = 0.5.
    // The lower limit of 1 avoids dividing by zero when both are empty.
    const double title = double(page->chTitle.size());
    return (title + double(page->start)) / std::max(1.0, double(page->total) + title);
}

void Read3rdBookActions::toSpeech()
{
    QVariantMap parameters { { QStringLiteral("from"), QStringLiteral("read") } };
    if (const std::optional<double> percent = speechPercent())
        parameters.insert(QStringLiteral("percent"), NavigationExt::realText(*percent));
    const QVariantMap book
        = QJsonDocument::fromJson(QByteArray::fromStdString(m_reader.book()->toJson().dump())).toVariant().toMap();
    // The lambda captures nothing and takes its data as parameters, because these are copied into
    // the coroutine's frame. Captures would die with the lambda object while the push is still
    // pending.
    Async::detach([](QVariant argument, QVariantMap params) -> QCoro::Task<void> {
        co_await Router::instance().push(QStringLiteral("/speech"), argument, params);
    }(book, parameters));
}

void Read3rdBookActions::toWeb()
{
    // Only books from the web have a chapter address to open, so other books are ignored.
    if (!BookOnRead::isWeb(*m_reader.book()))
        return;
    const std::shared_ptr<Chapter> chapter = m_reader.curChapter();
    openWeb(chapter->fullUrl(), chapter->showTitle(), QStringLiteral("true"));
}

void Read3rdBookActions::openWeb(const QString &url, const QString &title, const QString &transcode)
{
    QVariantMap parameters;
    parameters.insert(QStringLiteral("url"), url);
    parameters.insert(QStringLiteral("title"), title);
    // An empty value leaves the parameter out altogether instead of passing an empty one.
    if (!transcode.isEmpty())
        parameters.insert(QStringLiteral("transcode"), transcode);
    Router::instance().pushNamed(QStringLiteral("/web"), parameters);
}

void Read3rdBookActions::toBookInfo()
{
    const QVariantMap book
        = QJsonDocument::fromJson(QByteArray::fromStdString(m_reader.book()->toJson().dump())).toVariant().toMap();
    Async::detach([](QVariant argument) -> QCoro::Task<void> {
        co_await Router::instance().push(QStringLiteral("/book"), argument);
    }(book));
}

void Read3rdBookActions::toMore()
{
    Router::instance().pushNamed(QStringLiteral("/mine/read_setting"));
}

void Read3rdBookActions::toggleDarkMode()
{
    m_reader.themes()->changeThemeMode(GetExt::isDarkMode() ? ThemeMode::light : ThemeMode::dark);
}

void Read3rdBookActions::changeSource()
{
    m_reader.run(changeSourceTask());
}

QCoro::Task<void> Read3rdBookActions::changeSourceTask()
{
    QPointer<Read3rdBookActions> self(this);
    const std::shared_ptr<Book> changed = co_await BookOnRead::changeSource(m_reader.book());
    // A null result means no new source was chosen, so the current book stays. self is tested
    // before m_reader because m_reader is reached through this object.
    if (!changed || !self || m_reader.isClosed())
        co_return;
    // The order matters: the new book is set first, its values are then loaded, and only after
    // that are the pages laid out again.
    m_reader.setBook(changed);
    co_await m_reader.getRxValues();
    if (!self || m_reader.isClosed())
        co_return;
    m_reader.rePaginate();
}

void Read3rdBookActions::cache(bool showDialog, bool showToast, std::function<void()> onSuccess)
{
    m_reader.run(cacheTask(showDialog, showToast, std::move(onSuccess)));
}

QCoro::Task<void> Read3rdBookActions::cacheTask(bool showDialog, bool showToast, std::function<void()> onSuccess)
{
    QPointer<Read3rdBookActions> self(this);
    // The local shared pointer keeps this book alive during the wait, even if the reader switches
    // to another one.
    const std::shared_ptr<Book> book = m_reader.book();
    CacheBookPtr record = co_await BookUtils::cache(book, std::move(onSuccess), showDialog, showToast);
    if (!self || m_reader.isClosed())
        co_return;
    m_cacheBook = std::move(record);
    Q_EMIT m_reader.updated();
}

bool Read3rdBookActions::hasLogin() const
{
    const std::shared_ptr<BookSource> source = m_reader.curSource();
    return !source->loginUrl.isEmpty() && RegExps::url().match(source->loginUrl).hasMatch();
}

void Read3rdBookActions::toLoginSource()
{
    m_reader.run(loginTask());
}

QCoro::Task<void> Read3rdBookActions::loginTask()
{
    QPointer<Read3rdBookActions> self(this);
    const std::shared_ptr<BookSource> source = m_reader.curSource();
    QVariantMap parameters;
    // A relative login address is resolved against the source's own address; an absolute one is
    // used as it stands.
    parameters.insert(QStringLiteral("url"), QUrl(source->bookSourceUrl).resolved(QUrl(source->loginUrl)).toString());
    parameters.insert(QStringLiteral("title"), source->bookSourceName);
    parameters.insert(QStringLiteral("transcode"), QStringLiteral("false"));
    // The push is awaited here, which openWeb does not offer, because the current page must be
    // refreshed after the login page is done.
    co_await Router::instance().push(QStringLiteral("/web"), QVariant(), parameters);
    if (!self || m_reader.isClosed())
        co_return;
    co_await m_reader.refreshCurrentPage();
}

void Read3rdBookActions::removeBook()
{
    m_reader.run(removeTask());
}

QCoro::Task<void> Read3rdBookActions::removeTask()
{
    QPointer<Read3rdBookActions> self(this);
    // Works on a copy, so both removals concern the same book even if the reader's changes in
    // between. They also run to the end when the reader closes meanwhile; only the request to
    // leave is then skipped.
    Book book = *m_reader.book();
    co_await Dbm::bookRemoval()->removeShelf(book);
    co_await Dbm::bookRemoval()->removeHistory(book);
    if (!self || m_reader.isClosed())
        co_return;
    Q_EMIT m_reader.leaveRequested();
}
