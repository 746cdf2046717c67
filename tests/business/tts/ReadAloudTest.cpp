/*
 * Plays a stored three-chapter book through the read-aloud service and checks what a reader, the
 * router, a desktop client and the handler's custom actions would see. startBook fills the
 * handler's queue and playback then reports url and progress on the event bus, where the fixture
 * collects them; a progress of -1 tells the reader to stop following. Much of the work finishes in
 * the event loop, so the tests act, then run the loop until a condition holds. The fixture's clock
 * moves only inside that wait. Many tests end with closeFloat, which stops playback and keeps the
 * place.
 */
#include "business/bookprops/ReadRecordFile.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SpeechRecordDbm.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "business/tts/MprisSession.h"
#include "business/tts/ProxyServer.h"
#include "business/tts/TtsEngines.h"
#include "business/tts/TtsService.h"
#include "business/tts/TtsVoices.h"
#include "common/Async.h"
#include "context/AppContext.h"
#include "context/Clock.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "router/BookExtra.h"
#include "services/audio/MpvTtsPlayer.h"
#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using testsupport::await;

namespace {

// One entry becomes one chapter, so the book has chapters 0 to 2. The first text must be long
// enough for its estimated duration to exceed 20 s, which the test of the 10 s skip asserts.
const QStringList kSentences = {
    QStringLiteral("The river ran past the old mill, and the miller counted his sacks of grain before the evening "
                   "rain came."),
    QStringLiteral("In the second chapter the miller walked to town, sold the flour, and bought a lamp for the long "
                   "winter."),
    QStringLiteral("At last the snow arrived; the lamp burned all night while the miller read stories to his sleepy "
                   "children."),
};

// Holds a fresh book, a hand-moved clock and the history of progress reports for one test. The
// history is not cleared between steps, so a check on it covers the whole test so far.
class ReadAloudTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shared setup runs first, so that the manual clock installed after it is the one left
        // in place. The context owns the clock and the fixture keeps a plain pointer for moving
        // it.
        ttstest::setUpReadAloud();
        clock = new ManualClock;
        AppContext::current().setClock(std::unique_ptr<Clock>(clock));
        // Subscribed before a test can start the book, so the first report of the first chapter is
        // not missed.
        events = Event::bus().on<TtsEvent>([this](const TtsEvent &e) { seen.append({ e.url, e.progress }); });
        book = ttstest::storedTxtBook(QStringLiteral("mill.txt"), kSentences);
    }

    // Runs the loop, moving the context clock along, until `done` holds.
    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        // Each step adds 60 to the clock. Code that waits for context time makes progress here and
        // stands still between two calls.
        return ttstest::runUntil(
            done, [this] { clock->advance(60); }, timeout);
    }
    // The position in the list is the chapter's index, which lets the tests turn the url of a
    // report back into a chapter number.
    QStringList chapterUrls() const
    {
        QStringList out;
        for (const auto &c : TtsService::current().chapters())
            out << c->url;
        return out;
    }
    // True once a report has carried the url of chapter i, a stop report included. The size check
    // makes it answer false while the service has no such chapter, for example before a book is
    // loaded.
    bool sawChapter(int i) const
    {
        const QStringList urls = chapterUrls();
        return std::any_of(
            seen.begin(), seen.end(), [&](const auto &e) { return urls.size() > i && e.first == urls[i]; });
    }

    ManualClock *clock = nullptr;
    Book book;
    QList<QPair<QString, double>> seen;
    // Declared last and therefore destroyed first, while the list its callback appends to still
    // exists.
    Subscription events;
};

TEST_F(ReadAloudTest, ReadsABookAloudAcrossChaptersWithPauseSeekAndTheSleepTimer)
{
    TtsService &service = TtsService::current();
    // Shortens the timer's minute to 400 ms, so that setTimer(1) below ends well within the 10 s
    // the test allows.
    TtsService::timerMinute = std::chrono::milliseconds(400);
    await(service.startBook(book, 0, 0.0));
    ASSERT_EQ(service.chapters().size(), 3);
    ASSERT_TRUE(runUntil([&] { return sawChapter(0); })) << "no report of the first chapter";

    // pause: the reader stops following
    await(service.pause());
    EXPECT_FALSE(service.isPlaying());
    // Playback is off as soon as pause returns, but the report that tells the reader comes through
    // the loop, so it has to be waited for.
    ASSERT_TRUE(runUntil([&] { return !seen.isEmpty() && seen.last().second == -1; }));

    // 10 s forward within the chapter, by the duration estimate
    TtsHandler &h = *service.handler();
    const qint64 before = h.state().positionMs;
    // A missing estimate becomes 0 and fails the next line, instead of letting the skip be checked
    // against a length that is not known.
    const qint64 duration = h.durationMs().value_or(0);
    ASSERT_GT(duration, 20000);
    await(service.fastForward());
    // The skip ends at the chapter's end at the latest. With an estimate of 25000 ms, a place of
    // 3000 moves to 13000, but a place of 17000 moves to 25000 and not to 27000.
    EXPECT_EQ(h.state().positionMs, std::min(before + 10000, duration));
    EXPECT_GT(service.progress(), 0.3);

    // on to the next chapters; reports move forward within each chapter
    await(service.play());
    ASSERT_TRUE(runUntil([&] { return sawChapter(2); }, std::chrono::seconds(60))) << "never reached chapter 3";
    const QStringList urls = chapterUrls();
    double last = -1;
    QString lastUrl;
    for (const auto &[url, p] : seen) {
        // A new chapter or a stop report starts the comparison afresh. For one url the series 0.1,
        // 0.2, -1, 0.5 passes, as 0.5 is compared with -1, while 0.5 followed by 0.4 fails.
        // Without the check for negative values the pause itself would count as a step back.
        if (p < 0 || url != lastUrl) {
            last = p;
            lastUrl = url;
            continue;
        }
        EXPECT_GE(p, last) << "progress went back within " << url.toStdString();
        last = p;
    }
    // The newest report must belong to the second or third chapter. A url that is not in the list
    // gives -1 and fails as well.
    EXPECT_GT(urls.indexOf(seen.last().first), 0);

    // the sleep timer stops playback and the reader is told
    service.setTimer(1);
    ASSERT_TRUE(runUntil([&] { return !service.isPlaying(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(runUntil([&] { return seen.last().second == -1; }, std::chrono::seconds(5)));
    // The chosen number of minutes is still readable after the timer has fired; it is not counted
    // down to 0.
    EXPECT_EQ(service.timerMinutes(), 1);
    EXPECT_TRUE(runUntil([] { return QFile::exists(ReadRecordFile::path()); }, std::chrono::seconds(5)))
        << "the reading positions are written when the timer ends";
    const auto record = await(Dbm::speechRecord()->get(book.bookUrl));
    ASSERT_TRUE(record);
    // The record may trail the voice a little, so it is only required to have left the first
    // chapter.
    EXPECT_GE(record->chapterIdx, 1);
}

TEST_F(ReadAloudTest, APauseWhileAChapterOpensHoldsAndAStopKeepsThePlace)
{
    TtsService &service = TtsService::current();
    await(service.startBook(book, 0, 0.0));
    TtsHandler &h = *service.handler();
    ASSERT_TRUE(runUntil([&] { return service.isPlaying(); }));

    // Paused while the next chapter is prepared: it opens paused, and play resumes it.
    Async::detach(service.toNextChapter());
    ASSERT_EQ(service.currentIdx(), 1);
    ASSERT_EQ(h.state().processing, ProcessingState::loading);
    await(service.pause());
    ASSERT_TRUE(runUntil([&] { return h.state().processing != ProcessingState::loading; }));
    // Both must hold together: the chapter was opened in spite of the pause, and it stays silent
    // until play is called.
    EXPECT_TRUE(h.hasOpenItem());
    EXPECT_FALSE(service.isPlaying()) << "the pause was lost";
    await(service.play());
    ASSERT_TRUE(runUntil([&] { return service.isPlaying() && sawChapter(1); }));

    // On to the last chapter and stopped with the clock standing still, so no periodic write
    // came round: the record holds the chapter heard last.
    await(service.toNextChapter());
    // A step that does nothing, handed to the shared wait in place of the fixture's, which would
    // move the clock.
    auto still = [] {};
    ASSERT_TRUE(ttstest::runUntil(
        [&] { return service.isPlaying() && service.currentIdx() == 2; }, still, std::chrono::seconds(30)));
    await(service.closeFloat());
    // Lives outside the wait so that the failure message can show the last value read, or -1 when
    // there was no record.
    std::optional<SpeechRecord> record;
    EXPECT_TRUE(ttstest::runUntil(
        [&] {
            record = await(Dbm::speechRecord()->get(book.bookUrl));
            return record && record->chapterIdx == 2;
        },
        still, std::chrono::seconds(10)))
        << "the record holds chapter " << (record ? record->chapterIdx : -1);
}

TEST_F(ReadAloudTest, TheReadAloudRouteStartsTheBookItCarries)
{
    TtsService &service = TtsService::current();
    // The route parameters as the reader page sends them. The "from" entry decides whether the
    // book's own chapter or its speech record gives the starting place.
    const QVariantMap fromReader { { QStringLiteral("from"), QStringLiteral("read") } };
    Book atSecond = book;
    atSecond.durChapterIndex = 1;

    // No book, or not a map: nothing starts.
    for (const QVariant &bad : { QVariant(), QVariant(QStringLiteral("book")), QVariant(QVariantMap()) }) {
        await(service.getArguments(bad, fromReader));
        EXPECT_TRUE(service.book().bookUrl.isEmpty());
    }
    // A percent that is no number starts nothing either.
    QVariantMap badPercent = fromReader;
    badPercent.insert(QStringLiteral("percent"), QStringLiteral("half"));
    // The book argument is valid this time, so the unreadable percent alone must prevent the
    // start.
    await(service.getArguments(BookExtra::routeArgument(atSecond), badPercent));
    EXPECT_TRUE(service.book().bookUrl.isEmpty());

    // From the reader: the reader's chapter, at its percent.
    QVariantMap withPercent = fromReader;
    // The percent travels as text, like the other route parameters, and has to be turned into a
    // number by the service.
    withPercent.insert(QStringLiteral("percent"), QStringLiteral("0.5"));
    await(service.getArguments(BookExtra::routeArgument(atSecond), withPercent));
    EXPECT_EQ(service.book().bookUrl, book.bookUrl);
    EXPECT_EQ(service.currentIdx(), 1);
    ASSERT_TRUE(runUntil([&] { return service.isPlaying(); }));

    // The same book while it plays: untouched.
    Book atThird = book;
    atThird.durChapterIndex = 2;
    // The argument names chapter 2, yet the index stays at 1: opening the page again must not move
    // a book that is being heard.
    await(service.getArguments(BookExtra::routeArgument(atThird), fromReader));
    EXPECT_EQ(service.currentIdx(), 1);

    // Paused, the same book starts again; without "from" it starts from its speech record.
    await(service.pause());
    ASSERT_TRUE(runUntil([&] { return !service.isPlaying(); }));
    // The same call as before now takes effect, because the service is paused. The index goes to
    // the chapter the reader carries, 2.
    await(service.getArguments(BookExtra::routeArgument(atThird), fromReader));
    EXPECT_EQ(service.currentIdx(), 2);
    await(service.closeFloat());

    // From outside: the speech record decides and the boot preference comes back as it was.
    await(Dbm::speechRecord()->record(book.bookUrl, book.name, 1, 10, 0.0));
    // Set to true so that a start that switches it off for its own use and does not put it back is
    // noticed.
    PrefsOther::bootListenLast(true);
    await(service.playBook(atThird));
    EXPECT_EQ(service.currentIdx(), 1);
    EXPECT_TRUE(PrefsOther::bootListenLast());
    await(service.closeFloat());
}

TEST_F(ReadAloudTest, TheFloatingControlFollowsTheRoutes)
{
    TtsService &service = TtsService::current();
    await(service.startBook(book, 0, 0.0));
    ASSERT_TRUE(runUntil([&] { return service.isPlaying(); }));
    // The event takes the new route first and the one left second. The loop is drained afterwards,
    // so that handlers which finish there have run before the next check.
    auto route = [](const QString &to, const QString &from) {
        Event::bus().fire(RouteEvent(to, from));
        testsupport::drainEvents();
    };

    route(QStringLiteral("/"), QStringLiteral("/speech"));
    EXPECT_TRUE(service.floatShown()) << "leaving the read-aloud page while playing";
    route(QStringLiteral("/speech/voice"), QStringLiteral("/"));
    EXPECT_FALSE(service.floatShown()) << "any read-aloud page hides it";
    route(QStringLiteral("/"), QStringLiteral("/search"));
    EXPECT_FALSE(service.floatShown()) << "only leaving the read-aloud page shows it";

    PrefsReadControl::speechFloat(SpeechFloat::disabled);
    service.showFloat();
    EXPECT_FALSE(service.floatShown());
    // Switched on again, since the cases below expect the control to appear.
    PrefsReadControl::speechFloat(SpeechFloat::square);

    // Leaving it while paused stops and forgets the book.
    await(service.pause());
    ASSERT_TRUE(runUntil([&] { return !service.isPlaying(); }));
    route(QStringLiteral("/"), QStringLiteral("/speech"));
    ASSERT_TRUE(runUntil([&] { return service.book().bookUrl.isEmpty(); }));
    EXPECT_FALSE(service.floatShown());
    EXPECT_FALSE(service.handler()->hasOpenItem());

    // Left while a start is under way (as a resume at boot runs): the control stays. Closed
    // while starting: nothing plays afterwards.
    auto leaveWhileStarting = [&](TtsService *s, bool close) -> QCoro::Task<void> {
        auto start = s->startBook(book, 1, 0.0);
        route(QStringLiteral("/"), QStringLiteral("/speech"));
        // EXPECT and not ASSERT: a fatal assertion contains a plain return, which a coroutine does
        // not allow.
        EXPECT_TRUE(s->floatShown()) << "left while starting";
        if (close)
            co_await s->closeFloat();
        // The start is awaited even when it was closed in the meantime, so the checks after the
        // call see its final outcome and not a state halfway through.
        co_await std::move(start);
    };
    await(leaveWhileStarting(&service, false));
    ASSERT_TRUE(runUntil([&] { return service.isPlaying(); }));
    EXPECT_TRUE(service.floatShown());
    // Closes the first run, so the second one begins without an open item that could hide a start
    // that went on.
    await(service.closeFloat());
    await(leaveWhileStarting(&service, true));
    EXPECT_FALSE(service.handler()->hasOpenItem()) << "a closed start went on";
    EXPECT_FALSE(service.isPlaying());
    EXPECT_FALSE(service.floatShown());
}

TEST_F(ReadAloudTest, ChangedRulesDropTheTextsLoadedAheadAndStopForRoles)
{
    TtsService &service = TtsService::current();
    await(service.startBook(book, 0, 0.0));
    ASSERT_TRUE(runUntil([&] { return service.isPlaying(); }));
    TtsHandler &h = *service.handler();
    // The text of a chapter ahead as an earlier set of rules left it.
    QList<MediaItem> queue = h.queue();
    queue[1].content = QStringLiteral("stale text");
    h.updateQueue(queue);

    Event::bus().fire(ReplaceRuleEvent());
    testsupport::drainEvents();
    EXPECT_TRUE(h.queue()[1].content.isEmpty());
    EXPECT_FALSE(h.queue()[0].content.isEmpty()) << "the playing chapter keeps its text";
    EXPECT_TRUE(service.isPlaying());

    // Role rules go further than replacement rules: here the playing chapter is given up as well,
    // not just the texts ahead.
    Event::bus().fire(RoleRuleEvent());
    ASSERT_TRUE(runUntil([&] { return !service.isPlaying(); }));
    EXPECT_FALSE(h.hasOpenItem()) << "the next play splits the chapter anew";
}

TEST_F(ReadAloudTest, QueueActionsOfTheHandler)
{
    TtsService &service = TtsService::current();
    await(service.startBook(book, 0, 0.0));
    TtsHandler &h = *service.handler();
    ASSERT_EQ(h.queue().size(), 3);
    // Copied from a real chapter, then given its own id so that ids() shows where it lands, and
    // its own text so that it can be spoken as handed over.
    MediaItem extra = h.queue()[2];
    extra.id = QStringLiteral("extra");
    extra.title = QStringLiteral("Extra");
    extra.content = QStringLiteral("A chapter handed over with its text, long enough to be heard for a while.");
    auto act = [&](const QString &name, QVariantMap extras = {}) { await(h.customAction(name, extras)); };
    // The handler expects a MediaItem inside the variant. The string under the same key further
    // down is the counterexample that must be ignored.
    const QVariantMap withItem { { QStringLiteral("mediaItem"), QVariant::fromValue(extra) } };
    auto ids = [&] {
        QStringList out;
        for (const MediaItem &i : h.queue())
            out << i.id;
        return out;
    };
    const QStringList before = ids();

    // Unknown names, and a media item that is only text, change nothing.
    act(QStringLiteral("toggleSkipSilence"));
    act(QStringLiteral("noSuchAction"));
    act(QStringLiteral("addPlayNextItem"), { { QStringLiteral("mediaItem"), QStringLiteral("extra") } });
    // The queue has indexes 0 to 2, so 7 is out of range and the current item must stay as it is.
    act(QStringLiteral("updateMediaItemInAudioService"), { { QStringLiteral("index"), 7 } });
    EXPECT_EQ(ids(), before);
    EXPECT_EQ(h.state().queueIndex, 0);

    act(QStringLiteral("addPlayNextItem"), withItem);
    // The item goes directly behind the current one, at index 1, and moves the old second chapter
    // to index 2. That is why the next action, with index 2, lands on before[1].
    EXPECT_EQ(ids(), QStringList({ before[0], QStringLiteral("extra"), before[1], before[2] }));

    act(QStringLiteral("updateMediaItemInAudioService"), { { QStringLiteral("index"), 2 } });
    EXPECT_EQ(h.state().queueIndex, 2);
    EXPECT_EQ(h.mediaItem()->id, before[1]);

    // Replaces the whole queue with the one item, so the index, which was 2, has to go back to 0.
    act(QStringLiteral("setSourceNPlay"), withItem);
    EXPECT_EQ(ids(), QStringList { QStringLiteral("extra") });
    EXPECT_EQ(h.state().queueIndex, 0);
    EXPECT_TRUE(h.hasOpenItem());
    ASSERT_TRUE(runUntil([&] { return service.isPlaying(); })) << "the single item plays";

    act(QStringLiteral("clearQueue"));
    EXPECT_TRUE(h.queue().isEmpty());
    EXPECT_FALSE(h.state().playing);
    // An empty queue has no current item, which is expressed by an index without a value and not
    // by 0.
    EXPECT_FALSE(h.state().queueIndex.has_value());
    await(h.play()); // nothing left to play
    EXPECT_FALSE(h.state().playing);

    // Comes last because it takes the player away; the earlier steps need it for playing.
    act(QStringLiteral("dispose"));
    EXPECT_EQ(h.player(), nullptr);
    EXPECT_EQ(h.state().processing, ProcessingState::idle);
}

TEST_F(ReadAloudTest, AStaleChapterIndexIsClampedAndASecondStartWins)
{
    TtsService &service = TtsService::current();
    // Takes the service and the book as parameters and captures nothing, so what the coroutine
    // uses is kept in its own frame. Both starts are begun before one is awaited, so the second
    // overtakes the first.
    auto twice = [](TtsService *s, Book b) -> QCoro::Task<void> {
        auto first = s->startBook(b, 0, 0.0);
        auto second = s->startBook(b, 99, 0.0); // a chapter list that has since become shorter
        co_await std::move(first);
        co_await std::move(second);
    };
    await(twice(&service, book));
    // Index 99 is brought down to the last of three chapters, index 2. It also shows that the
    // second start won, as the first asked for 0.
    EXPECT_EQ(service.currentIdx(), 2);
    ASSERT_TRUE(runUntil([&] { return sawChapter(2); }));
    EXPECT_FALSE(sawChapter(0)) << "the cancelled start played";
    await(service.closeFloat());
}

TEST_F(ReadAloudTest, AVoiceAnsweringAWebPageIsSkippedWithAClearMessage)
{
    // Declared before the server, whose handler reads it by reference, and so destroyed after it.
    const QByteArray clip = ttstest::speechFixture(QStringLiteral("fine"));
    testsupport::LoopbackHttpServer site;
    site.routePrefix("GET", "/speak", [&](const testsupport::HttpRequest &r) {
        testsupport::HttpResponse a;
        // The spoken text is part of the request's address, so the marker word in it selects the
        // answer. Neither branch sets a status; the two answers differ just in body and content
        // type, which is what the refusal has to rest on.
        if (r.target.contains("BAD")) {
            a.body = "<html><body>sign in</body></html>";
            a.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
        } else {
            a.body = clip;
            a.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("audio/wav")));
        }
        return a;
    });
    TtsVoice voice = ttstest::httpVoice(QStringLiteral("web"), site.url(QStringLiteral("/speak?t={{speakText}}")));
    // The voice is stored and made the chosen one before the book starts, so that the first
    // fragment already goes to the local server.
    await(Dbm::ttsVoice()->add(voice));
    PrefsReadControl::speechVoice(TtsVoices::toJsonString(voice));
    PrefsReadControl::speechSpeed(1.0);
    // No retries on either level: a refused fragment must lead to the message at once, without
    // repeated requests that would also raise the count checked at the end.
    HttpTtsImpl::retries = 0;
    TtsHandler::fragmentRetries = 0;
    // The refused line stands ahead of the good one, so playback has to get past a failure to
    // reach the second.
    const QString text
        = QStringLiteral("第一章 Part\nBAD words that the voice refuses to speak, over sixty characters.\n")
        + QStringLiteral("Good words that the voice speaks well, again over sixty characters.\n");
    localbooktest::writeBookFile(QStringLiteral("hostile.txt"), text.toUtf8());
    Book hostile = bookFromTxt(QStringLiteral("hostile.txt"));
    await(Dbm::book()->add(hostile));

    TtsService &service = TtsService::current();
    QStringList messages;
    await(service.startBook(hostile, 0, 0.0));
    QObject::connect(service.handler(), &TtsHandler::playbackStateChanged, [&] {
        // The message is optional and may be empty. The same one can be collected again on a later
        // state change, which is why the test looks at the first entry and not at the number.
        if (const auto &m = service.handler()->state().errorMessage; m && !m->isEmpty())
            messages << *m;
    });
    ASSERT_TRUE(runUntil([&] { return !messages.isEmpty(); }, std::chrono::seconds(20))) << "no message shown";
    EXPECT_EQ(messages.first(), QStringLiteral("tts_audioError"));
    EXPECT_TRUE(runUntil([&] { return service.handler()->player()->index() >= 1; }, std::chrono::seconds(20)))
        << "playback did not move past the refused fragment";
    // A second request at the server shows that the voice was asked again after the refusal and
    // the book was not given up.
    EXPECT_TRUE(runUntil([&] { return site.count("/speak") >= 2; }, std::chrono::seconds(20)));
    await(service.closeFloat());
}

TEST_F(ReadAloudTest, MediaKeysAndWidgetsDriveItOverMpris)
{
    // A message bus of the test's own, so that neither a running desktop nor its players can take
    // part. An empty address means that it did not start.
    ttstest::PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    TtsService &service = TtsService::current();
    await(service.startBook(book, 0, 0.0));
    // Paused before the session exists, so the session has to report the handler's present state
    // and not just later changes.
    await(service.pause());
    MprisSession session(*service.handler(), QDBusConnection::connectToBus(bus.address, QStringLiteral("tts-service")));
    ASSERT_TRUE(session.registered());
    // Qt hands back the same connection for the same name. A second name gives a second
    // connection, so the calls really cross the bus from one peer to another.
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("tts-client"));
    ASSERT_TRUE(client.isConnected());

    ttstest::MprisClient mpris(client, session.serviceName());
    auto call = [&](const QString &iface, const QString &method, const QVariantList &args = {}) {
        return mpris.call(iface, method, args);
    };
    const QString player = ttstest::MprisClient::kPlayer;
    auto property = [&](const QString &name) { return mpris.property(name); };

    // Identity belongs to the root interface and not to the player's, so it is asked for with a
    // plain Get. The reply wraps the value in a QDBusVariant, which has to be opened first.
    EXPECT_EQ(call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                  { QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity") })
                  .arguments()
                  .value(0)
                  .value<QDBusVariant>()
                  .variant()
                  .toString(),
        QStringLiteral("Brevan Reader"));
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));

    call(player, QStringLiteral("Play"));
    // The reply to a call does not mean that playback has begun, so the state is waited for, here
    // and after the other commands.
    EXPECT_TRUE(runUntil([&] { return service.isPlaying(); }));
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));

    call(player, QStringLiteral("Pause"));
    EXPECT_TRUE(runUntil([&] { return !service.isPlaying(); }));

    call(player, QStringLiteral("Next"));
    // The index changes before the length is known. Waiting for the duration as well keeps the
    // check of mpris:length from reading the metadata too early.
    EXPECT_TRUE(runUntil([&] { return service.currentIdx() == 1 && service.handler()->durationMs(); }));
    // A map inside a variant arrives still packed as a QDBusArgument and must be streamed into a
    // QVariantMap before its entries can be read.
    const QDBusArgument meta = property(QStringLiteral("Metadata")).value<QDBusArgument>();
    QVariantMap metadata;
    meta >> metadata;
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), service.chapters()[1]->showTitle());
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")).toString(), book.name);
    EXPECT_GT(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 0);

    call(player, QStringLiteral("Previous"));
    EXPECT_TRUE(runUntil([&] { return service.currentIdx() == 0; }));

    // Paused first, so that the position cannot run on by itself between reading it and seeking,
    // which would let the last check pass without a working Seek.
    call(player, QStringLiteral("Pause"));
    EXPECT_TRUE(runUntil([&] { return !service.isPlaying(); }));
    const qlonglong at = property(QStringLiteral("Position")).toLongLong();
    // MPRIS counts in microseconds and Seek is relative, so this asks for 10 s forward. The
    // explicit qlonglong gives the argument the 64-bit type the method is declared with.
    call(player, QStringLiteral("Seek"), { QVariant::fromValue(qlonglong(10'000'000)) });
    // The handler counts in milliseconds, hence the division. From 2,000,000 microseconds the goal
    // is 12000 ms and 11000 is enough, which leaves one second for rounding.
    EXPECT_TRUE(runUntil([&] { return service.handler()->state().positionMs >= at / 1000 + 9000; }));
    await(service.closeFloat());
}

} // namespace
