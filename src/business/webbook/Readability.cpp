/*
 * Runs a page-analysis script on web addresses in a single hidden page and turns the result into a
 * Story. Callers queue by turn number; the one being served loads its address and sleeps until
 * analysisEnded or the time-out. Meanwhile the page's events drive the shared Analysis: start
 * marks it, finish runs the script, and end() stores the outcome and wakes the sleeper. Since one
 * page serves all, each late event must be checked against the current analysis.
 */
#include "business/webbook/Readability.h"

#include "JsEngine.h"
#include "business/webbook/WebEngine.h"
#include "context/AppContext.h"
#include "core/BoundedJson.h"
#include "core/StringExt.h"
#include "core/models/JsonRead.h"

#include <QLoggingCategory>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>

Q_LOGGING_CATEGORY(lcWebBook, "com.brevan.reader.webbook")

Readability::Readability()
    : m_profile(WebEngine::get().makeProfile(requestFilter.get(), QString::fromUtf8(JsEngine::storyJs())))
{
    makePage();
}

void Readability::makePage()
{
    // A page stuck in a script holds its renderer: the old page goes and takes it along.
    m_page.reset();
    m_page = m_profile->makePage({ [this] { onLoadStarted(); },
        [this](const std::optional<QString> &error) {
            // A failure counts only once the current analysis has seen its load start, so one
            // reported before that cannot end it.
            if (!error)
                onLoadFinished();
            else if (m_current && m_current->started)
                end(std::nullopt, *error);
        } });
}

Readability::~Readability()
{
    // The page goes before its profile.
    m_page.reset();
    m_profile.reset();
}

Readability &Readability::instance()
{
    return AppContext::current().get<Readability>();
}

QCoro::Task<Story> Readability::parseStory(QString url, QString baseUrl)
{
    Story story = co_await instance()._parseStory(std::move(url), std::move(baseUrl));
    co_await QCoro::sleepFor(std::chrono::microseconds(50));
    co_return story;
}

QCoro::Task<Story> Readability::_parseStory(QString url, QString baseUrl)
{
    QPointer<Readability> self(this);
    // Strict turns: each caller waits until every earlier one has passed.
    const quint64 turn = m_nextTurn++;
    // Every turnPassed wakes all waiters, and only the one whose number is served goes on. The
    // first caller takes 0 and passes at once; a second takes 1 and waits until the guard below
    // raises m_servedTurn to 1.
    while (self && m_servedTurn != turn)
        co_await qCoro(this, &Readability::turnPassed);
    if (!self)
        throw WebBookError(QStringLiteral("the page analyser has closed"));

    // Passes the turn on however the coroutine ends, by return or by exception; otherwise every
    // later caller would wait forever. The signal goes out from the event loop, after this
    // coroutine has unwound.
    struct TurnGuard {
        QPointer<Readability> owner;
        ~TurnGuard()
        {
            if (!owner)
                return;
            owner->m_current.reset();
            ++owner->m_servedTurn;
            QTimer::singleShot(0, owner.data(), [o = owner] {
                if (o)
                    Q_EMIT o->turnPassed();
            });
        }
    } guard { self };

    const QString absolute = StringExt::completeLink(url, baseUrl);
    std::optional<Story> story = co_await analyse(absolute);
    // Only a time-out leaves no story: a failed load throws, and an unreadable description comes
    // back as the empty one. The second try is skipped when it would repeat the same address.
    if (!story && self) {
        const QString again = StringExt::completeLink(url, StringExt::baseUrl(baseUrl));
        if (again != absolute && isPageAddress(again))
            story = co_await analyse(again);
    }
    co_return story.value_or(Story::empty());
}

bool Readability::isPageAddress(const QString &url)
{
    const QUrl target(url);
    return !url.isEmpty() && target.isValid() && !target.isRelative();
}

QCoro::Task<std::optional<Story>> Readability::analyse(QString url)
{
    QPointer<Readability> self(this);
    const QUrl target(url);
    if (!isPageAddress(url))
        throw WebBookError(QStringLiteral("not a page address: ") + url);
    auto analysis = std::make_shared<Analysis>();
    // Must be set before load(), because the page's events find their analysis through m_current.
    m_current = analysis;
    qCDebug(lcWebBook) << "--> analyse" << url;
    m_page->load(target);
    const auto timeout = std::chrono::milliseconds(loadTimeout.get());
    // If the load has already ended the analysis, its signal has passed and waiting would last the
    // full time-out.
    if (!analysis->ended) {
        const auto result = co_await qCoro(this, &Readability::analysisEnded, timeout);
        Q_UNUSED(result);
    }
    if (!self)
        throw WebBookError(QStringLiteral("the page analyser has closed"));
    if (!analysis->ended) {
        // Time-out: the page is stopped and the analysis ends without a description.
        qCWarning(lcWebBook) << "--> analysis timed out:" << url;
        // Marked as ended so that a script result still on its way is dropped.
        analysis->ended = true;
        if (m_current == analysis)
            m_current.reset();
        makePage();
        co_return std::nullopt;
    }
    if (analysis->error)
        throw WebBookError(*analysis->error);
    co_return analysis->story;
}

void Readability::onLoadStarted()
{
    if (m_current && !m_current->ended)
        m_current->started = true;
}

void Readability::onLoadFinished()
{
    std::shared_ptr<Analysis> analysis = m_current;
    if (!analysis || analysis->ended || !analysis->started)
        return;
    // The page's own address, which after a redirect differs from the one requested.
    const QString pageUrl = m_page->url().toString();
    QPointer<Readability> self(this);
    m_page->runScript(analysisScript(pageUrl), [self, analysis](const QVariant &result) {
        if (!self || analysis->ended || self->m_current != analysis)
            return;
        self->end(readResult(result), std::nullopt);
    });
}

void Readability::end(std::optional<Story> story, std::optional<QString> error)
{
    // The first outcome wins. The fields are filled before the signal, as the woken coroutine
    // reads them.
    if (!m_current || m_current->ended)
        return;
    m_current->ended = true;
    m_current->story = std::move(story);
    m_current->error = std::move(error);
    Q_EMIT analysisEnded();
}

QString Readability::analysisScript(const QString &pageUrl)
{
    // The URL goes in as a JSON string literal, never spliced into script text.
    const std::string literal = jsonread::fromQString(pageUrl).dump(-1, ' ', true);
    return QStringLiteral("(function (u) { try {"
                          " if (typeof parseStory !== 'function') return null;"
                          " var r = parseStory(window.document, u);"
                          " return typeof r === 'string' ? r : JSON.stringify(r);"
                          " } catch (e) { return null; } })(")
        + QString::fromStdString(literal) + QStringLiteral(")");
}

Story Readability::readResult(const QVariant &result)
{
    // The script answers null when parseStory is absent or throws; that gives the empty story, not
    // an error.
    if (result.typeId() != QMetaType::QString)
        return Story::empty();
    QString error;
    const std::optional<ojson> json = BoundedJson::parse(result.toString().toUtf8(), &error);
    if (!json || !json->is_object()) {
        qCWarning(lcWebBook) << "--> page description unreadable:" << (json ? QStringLiteral("not an object") : error);
        return Story::empty();
    }
    try {
        return Story::fromJson(*json);
    } catch (const std::exception &e) {
        qCWarning(lcWebBook) << "--> page description unreadable:" << e.what();
        return Story::empty();
    }
}
