/*
 * Checks the event bus: fire() only queues an event, and the listeners run later from the event
 * loop, so tests drain the loop before they look at results. A listener receives events of the
 * type it asked for and of types derived from it. The Subscription returned by on() controls its
 * lifetime: cancelling or destroying it also stops events already queued, which is why each test
 * keeps it in a variable.
 */
#include "event/AppEvents.h"
#include "event/Event.h"

#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(EventBus, DeliversLaterInFiringOrder)
{
    EventBus bus;
    QStringList got;
    auto sub = bus.on<AppEvent>([&](const AppEvent &e) { got.append(e.toString()); });
    bus.fire(ShelfEvent({ QStringLiteral("a") }));
    bus.fire(SourceEvent(true));
    bus.fire(TtsEvent(QStringLiteral("u"), 0.5));
    EXPECT_TRUE(got.isEmpty()) << "delivery happens after fire() returns";
    testsupport::drainEvents();
    EXPECT_EQ(got,
        (QStringList { QStringLiteral("ShelfEvent{bookUrls: [a]}"), QStringLiteral("SourceEvent{updateExplore: true}"),
            QStringLiteral("TtsEvent{url: u, progress: 0.5}") }));
}

TEST(EventBus, TypedListenersSeeOnlyTheirType)
{
    EventBus bus;
    int shelf = 0, all = 0, group = 0;
    auto s1 = bus.on<ShelfEvent>([&](const ShelfEvent &) { ++shelf; });
    auto s2 = bus.on<AppEvent>([&](const AppEvent &) { ++all; });
    auto s3 = bus.on<GroupEvent>([&](const GroupEvent &) { ++group; });
    bus.fire(GroupEvent());
    bus.fire(ShelfEvent());
    testsupport::drainEvents();
    EXPECT_EQ(shelf, 1);
    EXPECT_EQ(group, 1);
    // Both events derive from AppEvent, so the listener on the base type gets each of them, while
    // the typed ones get one apiece.
    EXPECT_EQ(all, 2);
}

TEST(EventBus, SubscriptionsAfterFiringAndCancelled)
{
    EventBus bus;
    bus.fire(ThemeEvent()); // nobody listens: nothing happens
    int early = 0, late = 0, cancelled = 0;
    auto e = bus.on<ThemeEvent>([&](const ThemeEvent &) { ++early; });
    auto c = bus.on<ThemeEvent>([&](const ThemeEvent &) { ++cancelled; });
    bus.fire(ThemeEvent());
    auto l = bus.on<ThemeEvent>([&](const ThemeEvent &) { ++late; }); // subscribes after the fire
    c.cancel(); // cancelled before delivery
    testsupport::drainEvents();
    EXPECT_EQ(early, 1);
    // The set of receivers is fixed when an event is fired: this listener was added before
    // delivery but after the fire.
    EXPECT_EQ(late, 0);
    EXPECT_EQ(cancelled, 0);
    {
        auto scoped = bus.on<ThemeEvent>([&](const ThemeEvent &) { ++cancelled; });
        bus.fire(ThemeEvent());
    } // destroyed before delivery
    testsupport::drainEvents();
    EXPECT_EQ(cancelled, 0);
    // The one call comes from the event fired inside the block, when this listener was already
    // subscribed.
    EXPECT_EQ(late, 1);
}

TEST(EventBus, ListenerMayCancelItselfAndFireMore)
{
    EventBus bus;
    QStringList got;
    // Declared ahead of on() so that the listener can refer to it and cancel its own subscription
    // while it is being called.
    Subscription self;
    self = bus.on<AppEvent>([&](const AppEvent &ev) {
        got.append(ev.toString());
        if (dynamic_cast<const SourceEvent *>(&ev)) {
            bus.fire(ShelfEvent()); // queued behind what is already fired
        } else {
            self.cancel();
        }
    });
    bus.fire(SourceEvent(false));
    testsupport::drainEvents(5);
    // The second event, fired from inside the listener, still arrives, and the listener then
    // cancels itself, so there are two entries.
    EXPECT_EQ(got,
        (QStringList {
            QStringLiteral("SourceEvent{updateExplore: false}"), QStringLiteral("ShelfEvent{bookUrls: []}") }));
    EXPECT_FALSE(self.active());
}

TEST(EventBus, TextForms)
{
    const struct {
        std::shared_ptr<AppEvent> event;
        // The exact text is compared: a missing optional prints as null, an empty string as
        // nothing, and a whole number held as a double keeps its decimal, as in -1.0.
        const char *text;
    } cases[] = {
        { std::make_shared<AppLifeEvent>(AppLifecycleState::paused), "AppLifeEvent{state: AppLifecycleState.paused}" },
        { std::make_shared<RouteEvent>(QStringLiteral("/search"), QStringLiteral("/")),
            "RouteEvent{routing: /search, previous: /}" },
        { std::make_shared<ReadEvent>(
              QStringLiteral("b"), QStringList { QStringLiteral("c1"), QStringLiteral("c2") }, std::nullopt, true),
            "ReadEvent{boolUrl: b, chapterUrls: [c1, c2], read: null, gain: true}" },
        { std::make_shared<SiteEvent>(SiteType::favorite), "SiteEvent{type: SiteType.favorite}" },
        { std::make_shared<FileEvent>(std::nullopt, ImportType::font), "FileEvent{path: null, data: ImportType.font}" },
        { std::make_shared<TtsEvent>(QString(), -1), "TtsEvent{url: , progress: -1.0}" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.event->toString(), QString::fromLatin1(c.text));
}

TEST(EventBus, AppWideBusIsOne)
{
    // The same address both times, so code that subscribes in one place hears what is fired in
    // another.
    EXPECT_EQ(&Event::bus(), &Event::bus());
    int n = 0;
    auto s = Event::bus().on<CacheBookEvent>([&](const CacheBookEvent &) { ++n; });
    Event::bus().fire(CacheBookEvent());
    EXPECT_TRUE(testsupport::waitUntil([&] { return n == 1; }));
}
