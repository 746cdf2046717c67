/*
 * Checks the script engine from the outside: scripts go in as text, and the tests compare the
 * value that comes back, the text of lastError() and the captured log lines. State that lasts
 * between calls, such as global variables, pending timers and the script time of a run, is tested
 * by running several scripts on one engine, so the order of statements within a test matters.
 * Timer tests put a hand-driven clock into the application context and advance it themselves. The
 * later tests follow values out of the engine into source rules, charset detection and response
 * decoding.
 */
#include "JsEngine.h"
#include "AnalyzeRule.h"
#include "NetworkUtils.h"
#include "RegExp.h"
#include "RuleError.h"
#include "SourceJsEngine.h"
#include "context/AppContext.h"
#include "context/ClockTimer.h"
#include "core/Charsets.h"
#include "tests/packages/source_analyzer/RunSource.h"

#include "tests/support/TestUtil.h"

#include <QRegularExpression>

#include <cstring>

#include <gtest/gtest.h>

using Value = JsEngine::Value;

namespace {

// A ready engine together with the lines it has logged. The logger captures this, so the object
// has to stay where it was built.
struct Engine {
    explicit Engine(JsEngine::Limits limits = {})
        : engine(limits)
    {
        // The preset text is static and shared by all engines, so it is loaded just once, by
        // whichever test needs it first.
        if (JsEngine::utilsJs().isEmpty())
            JsEngine::loadPresetJsSync();
        // The logger has to be in place before setup(), which logs its own result; set later, that
        // line would be lost and the setup test would find nothing to count.
        engine.setLogger([this](const QString &line) { lines << line; });
        engine.setup(true, true);
    }
    JsEngine engine;
    QStringList lines;
};

// Limits tight enough for a runaway script to end quickly: 300 ms of script time and 64 << 20 =
// 67,108,864 bytes. The 300 also appears in the error texts that
// HostileScriptsStopWithinTheirLimits expects.
JsEngine::Limits fastLimits()
{
    JsEngine::Limits l;
    l.timeLimit = std::chrono::milliseconds(300);
    l.memoryLimit = size_t(64) << 20;
    return l;
}

} // namespace

TEST(JsEngine, SetupLoadsUtilitiesAndConvertsValues)
{
    Engine e;
    // The duration differs from run to run, so the pattern leaves its digits open. The count must
    // be exactly 1: a second line would mean that the setup ran twice.
    EXPECT_TRUE(e.lines
                    .filter(QRegularExpression(
                        QStringLiteral("^setup utils.min.js \\d+ms, loaded: true, run java func: true$")))
                    .size()
        == 1)
        << e.lines.join(u'\n').toStdString();
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("1+1")), Value(2));
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("0.5")), Value(0.5));
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("'今天'")), Value("今天"));
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("({a: [1, 'x', null], b: true})")),
        Value::parse(R"({"a":[1,"x",null],"b":true})"));
    // A binary buffer arrives as a list of its byte values, read unsigned: 255 stays 255 and does
    // not become -1.
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("new Uint8Array([1, 255]).buffer")), Value::parse("[1,255]"));
    // Script values without a JSON counterpart still convert: undefined becomes null, and a
    // function becomes its source text.
    EXPECT_TRUE(e.engine.evaluate(QStringLiteral("undefined")).is_null());
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("(function f(){ return 1 })")), Value("function f(){ return 1 }"));
    // The encoding is that of a form: a space turns into "+", and other text is percent-encoded
    // byte by byte in UTF-8, so 今 gives the three groups E4, BB and 8A. The function comes from
    // the setup scripts.
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("java.encodeURI('今天 a')")), Value("%E4%BB%8A%E5%A4%A9+a"))
        << e.engine.lastError().toStdString();
    // Newer built-ins must exist: at(-1) gives 3 and Object.hasOwn adds 1, which makes 4.
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("[1,2,3].at(-1) + (Object.hasOwn({k:1}, 'k') ? 1 : 0)")), Value(4));
    // A script error is null, and the engine goes on.
    EXPECT_TRUE(e.engine.evaluate(QStringLiteral("throw new Error('no')")).is_null());
    EXPECT_TRUE(e.engine.lastError().contains(QLatin1String("no")));
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("2*3")), Value(6));
}

TEST(JsEngine, TopLevelDeclarationsDoNotCollideBetweenScriptsButVarsStay)
{
    Engine e;
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("let a = 1; const b = 2; a + b")), Value(3));
    // The same names are declared a second time. If let and const stayed in the engine's global
    // scope, this script would fail with a redeclaration error instead of giving 5 + 5 = 10.
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("let a = 5; const b = 5; a + b")), Value(10));
    // A script made only of declarations has no result, so null is expected. What it declares must
    // survive for the next script, where twice(7) is 14.
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("var kept = 7; function twice(x) { return 2 * x }")), Value());
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("twice(kept)")), Value(14));
}

// A script run again reuses its compiled form: it still runs anew each time, with the globals of
// the moment, and one that does not compile fails each time with its error.
TEST(JsEngine, RepeatedScriptsRunAnew)
{
    Engine e;
    // The count lives in a global variable of the engine, not in the compiled script. The first
    // run finds runs undefined and starts from 0, so run i returns i.
    const QString counter = QStringLiteral("var runs = (typeof runs == 'undefined' ? 0 : runs) + 1; runs");
    const QString scoped = QStringLiteral("let x = base * 2; x");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(e.engine.evaluate(counter), Value(i));
        // The script text stays the same while the binding changes, so a compiled form that had
        // fixed base at its first value would give 2 in every round.
        EXPECT_EQ(e.engine.eval(scoped, Value { { "base", i } }), Value(2 * i));
        EXPECT_EQ(e.engine.evaluate(QStringLiteral("var i=0; while (i < 3) { i++ } i")), Value(3));
        // A failed compilation must report its SyntaxError anew each time. The throwing script
        // further down overwrites lastError() in between, so an old message cannot satisfy the
        // check in the next round.
        EXPECT_EQ(e.engine.evaluate(QStringLiteral("1 +")), Value()) << i;
        EXPECT_TRUE(e.engine.lastError().contains(QStringLiteral("SyntaxError"))) << e.engine.lastError().toStdString();
        EXPECT_EQ(e.engine.evaluate(QStringLiteral("throw new Error('once more')")), Value());
        EXPECT_TRUE(e.engine.lastError().contains(QStringLiteral("once more")));
    }
    // More scripts than are kept: the oldest is compiled again and still runs.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(e.engine.evaluate(QStringLiteral("%1 + 1").arg(i)), Value(i + 1));
    // This is the fourth run of the counter. The 300 scripts in between may push out its compiled
    // form, but they leave the global it counts in untouched.
    EXPECT_EQ(e.engine.evaluate(counter), Value(4));
}

// guardLoops() is checked first as pure text rewriting, then through evaluate(), which applies it
// to scripts before they run.
TEST(JsEngine, WhileLoopGuard)
{
    const QString reset = QStringLiteral(";__whileLoopCount=0;__whileLoopStartTime=Date.now(); ");
    // The guard is the first thing in the loop body and counts before it compares. Rounds 1 to
    // 9999 pass, and round 10,000 breaks before the body's own code, so a body that does n++
    // leaves n at 9999.
    const QString guard = QStringLiteral(" if(++__whileLoopCount>9999||(Date.now()-__whileLoopStartTime>30000))"
                                         "{__whileLoopStopped(__whileLoopCount,__whileLoopStartTime);break;}");
    // The reset stands in front of the loop, so a loop starts from a count of zero whatever
    // earlier loops left in the shared counters.
    EXPECT_EQ(JsEngine::guardLoops(QStringLiteral("var i=0; while (i < 3) { i++ }")),
        QStringLiteral("var i=0; ") + reset + QStringLiteral("while (i < 3) {") + guard + QStringLiteral(" i++ }"));
    // The body of another statement keeps its place: the loop and its reset go into a block.
    EXPECT_EQ(JsEngine::guardLoops(QStringLiteral("if (a) while (b) {}")),
        QStringLiteral("if (a) {") + reset + QStringLiteral("while (b) {") + guard + QStringLiteral("}}"));

    // Text that is not code, a condition holding a parenthesis, for and do-while loops stay as
    // written.
    for (const char *s : {
             "while (f(x)) { x++ }",
             "for(;;){}",
             "1+1",
             "'keep while(a){b} intact'",
             "\"while (a) {b}\"",
             "`while (a) {b}`",
             "`${x}while (a) {b}${y}`",
             "x // while (a) {b}",
             "/* while (a) {b} */ x",
             "/while (a) {b}/.test(s)",
             "x = [/[/]while (a) {b}/g]",
             "do { i++ } while (i < 3) {}",
             "o.while (a) {}",
         }) {
        // A loop left as written has no round count. If it never ends, only the engine's time
        // limit stops it, as the while ((true)) case of the next test shows.
        EXPECT_EQ(JsEngine::guardLoops(QString::fromUtf8(s)), QString::fromUtf8(s)) << s;
    }

    Engine e;
    // Expected values follow from the 9999 allowed rounds: the script ending in n + 1 gives 10000,
    // and the one inside a template literal gives the text "9999". With go = false the result is
    // 0, which shows that the inserted reset does not detach the loop from its if.
    struct Case {
        const char *script;
        Value value;
    } cases[] = {
        { "'keep while(a){b} intact'", "keep while(a){b} intact" },
        { "var n = 0; while (true) { n++ } n + 1", 10000 },
        // A division is no regular expression: the loop after it is guarded.
        { "var a = 4, b = 2, n = 0; a / b; while (true) { n++ } n", 9999 },
        // Nor is a regular expression after a condition a division.
        { "var n = 0; if (true) /[/]while(a){b}/.test('x'); while (true) { n++ } n", 9999 },
        { "`${(function () { var n = 0; while (true) { n++ } return n })()}`", "9999" },
        { "var n = 0, go = false; if (go) while (true) { n++ } n", 0 },
        { "var n = 0; outer: while (true) { n++; continue outer } n", 9999 },
        { "var n = 0; do { n++ } while (n < 3) n", 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        // The engine is shared by the cases, so earlier lines are dropped to count the guard
        // messages of this script alone.
        e.lines.clear();
        EXPECT_EQ(e.engine.evaluate(QString::fromUtf8(c.script)), c.value) << e.engine.lastError().toStdString();
        const qsizetype stops
            = e.lines.filter(QStringLiteral("loop guard: a while loop stopped after 9999 rounds")).size();
        // The values 9999, "9999" and 10000 stand for a loop that was cut off and must have logged
        // exactly one message; the other cases must log none.
        EXPECT_EQ(stops, c.value == Value(9999) || c.value == Value("9999") || c.value == Value(10000) ? 1 : 0)
            << e.lines.join(u'\n').toStdString();
    }
}

// Scripts that would use up time, memory or stack must each end in an error, and the engine must
// still work afterwards. One engine runs all the cases, so damage done by one would show in the
// next.
TEST(JsEngine, HostileScriptsStopWithinTheirLimits)
{
    Engine e(fastLimits());
    struct Case {
        const char *name;
        QString script;
        // Part of the expected error text. An empty string accepts any error: the doubling string
        // may run into more than one limit, so its case does not say which.
        QString error;
    } cases[] = {
        { "endless for", QStringLiteral("for(;;){}"), QStringLiteral("script stopped after 300 ms") },
        { "unguarded while in a function", QStringLiteral("(function(){ while ((true)) {} })()"),
            QStringLiteral("script stopped after 300 ms") },
        { "1 GB allocation", QStringLiteral("new ArrayBuffer(1024*1024*1024).byteLength"),
            QStringLiteral("out of memory") },
        { "string growth", QStringLiteral("var s = 'x'; for (;;) s += s; s.length"), QStringLiteral("") },
        { "unbounded recursion", QStringLiteral("(function r(){ return r() + 1 })()"),
            QStringLiteral("stack overflow") },
        { "catastrophic regex", QStringLiteral("/(a+)+$/.test('a'.repeat(40) + 'b')"),
            QStringLiteral("script stopped after 300 ms") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e.lines.clear();
        EXPECT_TRUE(e.engine.evaluate(c.script).is_null());
        EXPECT_FALSE(e.engine.lastError().isEmpty());
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(e.engine.lastError().contains(c.error)) << e.engine.lastError().toStdString();
        }
        // A stopped regular expression names the deadline, not a memory shortage.
        if (c.error.startsWith(QLatin1String("script stopped"))) {
            EXPECT_FALSE(e.engine.lastError().contains(QLatin1String("out of memory")))
                << e.engine.lastError().toStdString();
        }
        // A failed evaluation is logged once, not once per layer it passes through.
        EXPECT_EQ(e.lines.filter(QStringLiteral("evaluate error: ")).size(), 1) << e.lines.join(u'\n').toStdString();
        // The spent time or memory of the failed script must not be charged to the next one.
        EXPECT_EQ(e.engine.evaluate(QStringLiteral("1+1")), Value(2));
    }
}

// Every evaluation inside a run scope draws on the run's budget; once it is spent, evaluations
// fail at once. The scope's end restores the engine's own limit and cancels the run's timers.
TEST(JsEngine, RunScopeSharesOneBudget)
{
    // RunScope takes the engine as a shared pointer. No setup is run here: setTimeout and its
    // table __timeoutFns exist without it.
    auto engine = std::make_shared<JsEngine>();
    QStringList lines;
    engine->setLogger([&](const QString &line) { lines << line; });
    const QString catastrophic = QStringLiteral("/(a+)+$/.test('a'.repeat(40) + 'b')");
    {
        const JsEngine::RunScope run(engine, std::chrono::milliseconds(200));
        // 1e9 ms is more than eleven days, so the timer is certain to be still pending when the
        // scope ends.
        EXPECT_EQ(engine->evaluate(QStringLiteral("setTimeout(function () {}, 1e9); 1")), Value(1));
        EXPECT_EQ(engine->pendingTimers(), 1);
        const auto start = std::chrono::steady_clock::now();
        // The first round uses up the 200 ms; the two after it fail at once with the same text,
        // because the budget belongs to the run and not to the script.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(engine->evaluate(catastrophic).is_null());
            EXPECT_EQ(engine->lastError(), QStringLiteral("script stopped after 200 ms, the script time of its run"));
        }
        // With a fresh 10 s for each script the three rounds could take 30 s. The bound of 3 s
        // tells the two apart and leaves room for a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the per-script limit is 10 s";
        EXPECT_TRUE(engine->evaluate(QStringLiteral("1")).is_null()) << "the budget is spent";
        // Three regular expressions and the plain "1" after them make four logged failures.
        EXPECT_EQ(lines.filter(QStringLiteral("evaluate error: script stopped after 200 ms")).size(), 4);
    }
    EXPECT_EQ(engine->pendingTimers(), 0);
    // The callbacks a script hands to setTimeout are kept in this table, so ending the run must
    // empty it as well as the engine's own count.
    EXPECT_EQ(engine->evaluate(QStringLiteral("Object.keys(__timeoutFns).length")), Value(0));
    EXPECT_EQ(engine->evaluate(QStringLiteral("1+1")), Value(2)) << "outside the run, the engine's own limit";

    // Runs that interleave on one engine end in any order: the newest scope alive is in force.
    const auto one = [&] { return engine->evaluate(QStringLiteral("1")); };
    for (const bool olderEndsFirst : { false, true }) {
        SCOPED_TRACE(olderEndsFirst);
        // Held in optionals so that the test can end either scope first; plain locals would always
        // be destroyed newest first.
        std::optional<JsEngine::RunScope> older, newer;
        // One scope gets no time at all and the other a minute, so whether "1" evaluates shows
        // which of them is in force. With olderEndsFirst the newer has 0 ms: null at once, still
        // null after the older ends, and 1 when both are gone.
        older.emplace(engine, olderEndsFirst ? std::chrono::minutes(1) : std::chrono::milliseconds(0));
        newer.emplace(engine, olderEndsFirst ? std::chrono::milliseconds(0) : std::chrono::minutes(1));
        // In the other order the newer scope has the minute, so the script runs here. Ending that
        // scope brings the older one's 0 ms back into force, and the next check gives null.
        EXPECT_EQ(one().is_null(), olderEndsFirst);
        (olderEndsFirst ? older : newer).reset();
        EXPECT_TRUE(one().is_null()) << "the scope of no budget is in force";
        (olderEndsFirst ? newer : older).reset();
        EXPECT_EQ(one(), Value(1));
    }
}

// setTimeout throws once an engine holds its bound of pending timers; the timers already set stay.
TEST(JsEngine, PendingTimersAreBounded)
{
    Engine e;
    // The script catches the refusal and goes on, so all 5000 calls are made: 1000 are accepted
    // and 4000 throw. A refused call must not leave its callback behind either, hence exactly 1000
    // keys in the table below.
    ASSERT_EQ(
        e.engine.evaluate(QStringLiteral("var set = 0, refused = 0, text = ''; for (var i = 0; i < 5000; i++) {"
                                         " try { setTimeout(function () {}, 1e9); set++ }"
                                         " catch (err) { refused++; text = err.message } } [set, refused, text]")),
        Value::parse(R"j([1000, 4000, "setTimeout: too many pending timers (at most 1000)"])j"));
    EXPECT_EQ(e.engine.pendingTimers(), 1000);
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("Object.keys(__timeoutFns).length")), Value(1000));
    // The script of the report: it stops at the first refused call.
    EXPECT_TRUE(e.engine.evaluate(QStringLiteral("for(var i=0;i<1e6;i++)setTimeout(function(){},1e9)")).is_null());
    // The table is still full from the script before, so this loop is already refused at i = 0 and
    // does not get near its million rounds.
    EXPECT_TRUE(e.engine.lastError().contains(QLatin1String("too many pending timers")));
    // Clearing has to free both the engine's count and the script-side table. The next script adds
    // one timer and finds one key, not 1001.
    e.engine.clearTimers();
    EXPECT_EQ(e.engine.pendingTimers(), 0);
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("setTimeout(function () {}, 1e9); Object.keys(__timeoutFns).length")),
        Value(1))
        << "freed timers make room again";
}

TEST(RegExpLimit, CatastrophicPatternStopsWithAnError)
{
    RegExp::Options options;
    options.timeLimit = std::chrono::milliseconds(100);
    const std::optional<RegExp> re = RegExp::create(QStringLiteral("(a+)+$"), options);
    // An assertion, because the lines below dereference the optional.
    ASSERT_TRUE(re);
    // The 40 letters can be split among the nested repeats in 2^39 ways, and the final "b" makes
    // each of them fail at "$". A backtracking matcher would try them all.
    const QString subject = QString(40, u'a') + u'b';
    // Running out of time throws; reporting "no match" would give the caller an answer that was
    // never worked out.
    EXPECT_THROW(re->match(subject), RuleError);
    // The same engine still matches afterwards.
    EXPECT_TRUE(re->hasMatch(QStringLiteral("aaa")));
}

TEST(JsEngine, BindingsAndBackquoteEscape)
{
    Value bindings = Value::object();
    // One binding for each kind of value that is written differently: null as undefined, text as a
    // template literal, lists as JSON. The string holds a backquote, a backslash and "${", which
    // would end the literal, start an escape or start a substitution if left unescaped.
    bindings["n"] = nullptr;
    bindings["t"] = "a`b\\c${d}";
    bindings["f"] = true;
    bindings["x"] = 2.5;
    bindings["l"] = Value::parse(R"([1,"two"])");
    // The assignments come in the order in which the keys were added, n, t, f, x, l, so the object
    // type must keep insertion order and not sort its keys.
    EXPECT_EQ(JsEngine::bindings2Js(bindings),
        QStringLiteral("n = undefined;\n\nt = `a\\`b\\\\c\\${d}`;\n\nf = true;\n\nx = 2.5;\n\nl = [1,\"two\"];\n"));
    Engine e;
    // The round trip: running the generated text must restore the string exactly, with ${d} as
    // plain characters. Otherwise the script would fail, since no d is defined.
    EXPECT_EQ(e.engine.evaluate(JsEngine::bindings2Js(bindings) + QStringLiteral("\nt")), Value("a`b\\c${d}"));
    EXPECT_EQ(e.engine.eval(QStringLiteral("[typeof n, t, f, x, l[1]]"), bindings),
        Value::parse(R"(["undefined","a`b\\c${d}",true,2.5,"two"])"));
}

// A shared value reads like a plain object in every way scripts use one; whatever a script does to
// it ends with its call.
TEST(JsEngine, SharedValuesActAsPlainObjectsForOneCall)
{
    Engine e;
    // The value is const and may have other owners, so writes by a script must land in the
    // script's view and not here.
    const auto value = std::make_shared<const Value>(Value::parse(R"({"a":1,"n":"x","list":[1,2,3],"o":{"x":1}})"));
    // The third argument of eval() carries shared values by name. Each call of run builds a new
    // view of the same value under the name v.
    const auto run = [&](const char *script) {
        return e.engine.eval(QString::fromUtf8(script), Value::object(), { { "v", value } });
    };
    // The cases cover reading, listing, changing, deleting, redefining, freezing and inheriting.
    // The freeze case expects the write to be ignored without an error, which holds only while
    // scripts run in non-strict mode.
    const struct {
        const char *script;
        Value expected;
    } cases[] = {
        { "JSON.stringify(v)", value->dump() },
        { "var k = []; for (var key in v) k.push(key); k.join()", "a,n,list,o" },
        { "JSON.stringify(Object.entries(v))", R"([["a",1],["n","x"],["list",[1,2,3]],["o",{"x":1}]])" },
        { "v.o.x = 5; v.o.y = 6; v.o.x + v.o.y + JSON.stringify(v.o)", R"(11{"x":5,"y":6})" },
        { "v.list.push(9); Array.isArray(v.list) + ',' + v.list.length", "true,4" },
        { "v.b = 2; v.a = 3; Object.keys(v).join() + '|' + v.a + v.b", "a,n,list,o,b|32" },
        { "delete v.a; ('a' in v) + ',' + v.a + ',' + Object.keys(v).join()", "false,undefined,n,list,o" },
        { "delete v.a; v.a = 4; v.a + ',' + v.hasOwnProperty('a')", "4,true" },
        { "Object.defineProperty(v, 'a', { enumerable: false }); v.a + ',' + Object.keys(v).join()", "1,n,list,o" },
        { "Object.defineProperty(v, 'g', { get() { return this.a + 1; } }); v.g", 2 },
        { "Object.freeze(v); v.a = 5; v.a + ',' + Object.isFrozen(v)", "1,true" },
        { "var c = Object.create(v); c.a = 7; c.a + ',' + v.a + ',' + c.n", "7,1,x" },
        { "JSON.stringify(Object.assign({}, v, { n: 'y' })) == JSON.stringify({ ...v, n: 'y' })", true },
        { "v.hasOwnProperty('o') && !v.hasOwnProperty('toString') && 'toString' in v && v instanceof Object", true },
        { "v.self = v; v.self.self.o.x", 1 },
        { "typeof v.missing + ',' + ('missing' in v) + ',' + Object.prototype.toString.call(v)",
            "undefined,false,[object Object]" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.script), c.expected) << c.script << ' ' << e.engine.lastError().toStdString();
        // Checked by a second call after each case: no change, deletion or freezing may have
        // reached the shared value or the next view.
        EXPECT_EQ(run("JSON.stringify(v)"), Value(value->dump())) << "after " << c.script;
    }
    // A view a script kept outlives its call; the next call's view is fresh.
    run("var kept = v; kept.a = 9;");
    // The kept view still holds the 9 written to it, while v is a new object that reads 1 from the
    // unchanged value.
    EXPECT_EQ(run("kept.a + ',' + v.a + ',' + (kept === v)"), Value("9,1,false"));
}

TEST(JsEngine, ChannelsConsoleAndMissingChannels)
{
    Engine e;
    int calls = 0;
    e.engine.onMessage(QStringLiteral("echo"), [&](const Value &m) -> Value {
        ++calls;
        return m;
    });
    // A second handler for a name already taken does not replace the first. The call below returns
    // the echoed object and raises calls to 1.
    e.engine.onMessage(QStringLiteral("echo"), [](const Value &) -> Value { return "second"; });
    // An exception thrown by a handler must not leave the engine as a C++ exception. It becomes a
    // script error carrying the same message, which the script can catch.
    e.engine.onMessage(QStringLiteral("boom"), [](const Value &) -> Value { throw std::runtime_error("bad input"); });
    // The script passes its message as JSON text; the handler receives it parsed, and its result
    // becomes a script value again.
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("sendMessage('echo', JSON.stringify({a: [1]}))")),
        Value::parse(R"({"a":[1]})"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(
        e.engine.evaluate(QStringLiteral("try { sendMessage('boom', '[]') } catch (err) { 'caught ' + err.message }")),
        Value("caught bad input"));
    // Calling an unregistered name is no error: the script gets undefined and goes on, and just
    // the log tells of it.
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("typeof sendMessage('nobody', '[]')")), Value("undefined"));
    EXPECT_TRUE(e.lines.contains(QStringLiteral("No channel nobody registered")));
    // Several arguments are joined by spaces, and objects are written without quotes around their
    // keys.
    e.engine.evaluate(QStringLiteral("console.log('a', 1, {k: 2}); console.error('e')"));
    EXPECT_TRUE(e.lines.contains(QStringLiteral("a 1 {k: 2}")));
    EXPECT_TRUE(e.lines.contains(QStringLiteral("e")));
}

TEST(JsEngine, TimersRunLaterAndCloseCancelsThem)
{
    // The context takes ownership of the clock; the raw pointer remains only for advancing it and
    // is valid as long as the context keeps that clock.
    auto *clock = new ManualTimerClock;
    AppContext::current().setClock(std::unique_ptr<Clock>(clock));
    Engine e;
    int fired = 0;
    e.engine.onMessage(QStringLiteral("tick"), [&](const Value &) -> Value {
        ++fired;
        return nullptr;
    });
    e.engine.evaluate(QStringLiteral("setTimeout(function () { sendMessage('tick', '[]') }, 10)"));
    // At 9 of 10 ms the timer is not due. Draining the event queue as well makes sure that no
    // callback was merely waiting there.
    clock->advance(9);
    testsupport::drainEvents();
    EXPECT_EQ(fired, 0);
    // The callback runs within advance() itself, so the count is checked without draining events
    // first.
    clock->advance(1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(e.engine.pendingTimers(), 0);
    // A timer that has fired must remove its own callback; otherwise the table would grow with
    // each one.
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("Object.keys(__timeoutFns).length")), Value(0));

    e.engine.evaluate(QStringLiteral("setTimeout(function () { sendMessage('tick', '[]') }, 5)"));
    EXPECT_EQ(e.engine.pendingTimers(), 1);
    e.engine.close();
    EXPECT_EQ(e.engine.pendingTimers(), 0);
    // close() has to withdraw the timer from the clock too, not just forget it: the clock would
    // otherwise call into a closed engine.
    EXPECT_EQ(clock->pendingTimers(), 0);
    clock->advance(10);
    testsupport::drainEvents();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(e.engine.evaluate(QStringLiteral("1")).is_null());
}

// Run under AddressSanitizer by scripts/test: engines dropped with timers pending, one of them
// closed from inside its own timer callback.
TEST(JsEngine, DroppedEnginesWithPendingTimersAreNeverCalledBack)
{
    auto *clock = new ManualTimerClock;
    AppContext::current().setClock(std::unique_ptr<Clock>(clock));
    int fired = 0;
    // Round 1 closes the engine before dropping it; rounds 0 and 2 drop it with its timers
    // pending, so the destructor alone has to cancel them.
    for (int round = 0; round < 3; ++round) {
        auto engine = std::make_unique<JsEngine>();
        engine->onMessage(QStringLiteral("tick"), [&](const Value &) -> Value {
            ++fired;
            return nullptr;
        });
        // The delays run from 0 to 4 ms. Even a delay of 0 waits for the clock, so nothing fires
        // during evaluate(), and the later advance by 10 would reach all five.
        engine->evaluate(
            QStringLiteral("for (var i = 0; i < 5; i++) setTimeout(function () { sendMessage('tick', '[]') }, i)"));
        if (round == 1)
            engine->close();
        engine.reset();
        clock->advance(10);
        testsupport::drainEvents();
    }
    EXPECT_EQ(clock->pendingTimers(), 0);
    auto selfClosing = std::make_unique<JsEngine>();
    JsEngine *raw = selfClosing.get();
    // The engine is closed while its own script is still on the call stack. The handler uses the
    // raw pointer, which is valid here because the engine is not dropped until the clock has
    // returned.
    selfClosing->onMessage(QStringLiteral("closeMe"), [raw](const Value &) -> Value {
        raw->close();
        return nullptr;
    });
    selfClosing->evaluate(QStringLiteral("setTimeout(function () { sendMessage('closeMe', '[]') }, 0); "
                                         "setTimeout(function () { sendMessage('tick', '[]') }, 1)"));
    // Advancing by 0 runs just the timer that is already due. The one at 1 ms is still pending
    // when the engine closes, and the later advance must not touch the freed engine.
    clock->advance(0);
    EXPECT_TRUE(raw->isClosed());
    selfClosing.reset();
    clock->advance(10);
    testsupport::drainEvents();
    EXPECT_EQ(fired, 0);
}

TEST(JsEngine, DetectEncodingLooksAtTheFirst4096Bytes)
{
    Engine e;
    const QByteArray utf8 = QStringLiteral("今天天气很好，我们去公园散步吧。").toUtf8().repeated(20);
    EXPECT_EQ(e.engine.detectEncoding(utf8), QStringLiteral("utf-8"));
    const QByteArray gbk
        = QByteArray::fromHex("bdf1ccecccecc6f8badcbac3a3acced2c3c7c8a5b9abd4b0c9a2b2bdb0c9a1a3").repeated(20);
    const QString gbkName = e.engine.detectEncoding(gbk);
    // Any name of the GB family will do, since the encodings overlap and the detector may settle
    // on a narrower or a wider one.
    EXPECT_TRUE(gbkName.startsWith(QLatin1String("gb"))) << gbkName.toStdString();
    // 10,000 bytes: UTF-8 within the first 4096, GBK after them.
    QByteArray mixed = QByteArray(4096, 'a');
    // The block is 640 bytes long; ten of them make 6400, cut to 5904 for a total of 10,000. The
    // cut is even, so no two-byte character is split.
    mixed += gbk.repeated(10).left(10000 - 4096);
    EXPECT_EQ(e.engine.detectEncoding(mixed), QStringLiteral("utf-8"));
    // Without setup there is no detector script, and the answer is an empty name instead of an
    // error.
    JsEngine bare;
    EXPECT_EQ(bare.detectEncoding(utf8), QString());
}

// The detector's answers are names the response decoding knows: "utf-16" and "utf-32" of a
// byte-order mark decoded as UTF-8 before.
TEST(JsEngine, DetectedCharsetsDecode)
{
    Engine e;
    const QString text = QStringLiteral("今天天气很好，我们去公园散步吧。").repeated(20);
    // Two bytes for each code unit plus two for the byte-order mark. The buffer may start
    // uninitialized because the lines below fill all of it.
    QByteArray utf16(text.size() * 2 + 2, Qt::Uninitialized);
    utf16[0] = char(0xff);
    utf16[1] = char(0xfe);
    // The units are copied in the byte order of the host, so they agree with the mark FF FE on a
    // little-endian machine.
    std::memcpy(utf16.data() + 2, text.utf16(), size_t(text.size()) * 2);
    // The UTF-32 mark begins with the same FF FE as the UTF-16 one, so a detector that looked at
    // only two bytes would give the wrong name here.
    const QByteArray utf32 = QByteArray::fromHex("fffe0000") + QByteArray::fromHex("2d4e0000").repeated(50);
    const QByteArray shiftJis = QByteArray::fromHex("82b182ea82cd93fa967b8cea82cc95b68fcd82c582b78142").repeated(20);
    const QByteArray eucKr = QByteArray::fromHex("c7d1b1b9beee20b9aec0e5c0d4b4cfb4d92e20").repeated(20);
    const struct {
        QByteArray bytes;
        QString expected;
    } cases[] = { { utf16, text }, { utf32, QStringLiteral("中").repeated(50) },
        { shiftJis, QStringLiteral("これは日本語の文章です。").repeated(20) },
        { eucKr, QStringLiteral("한국어 문장입니다. ").repeated(20) } };
    for (const auto &c : cases) {
        const QString name = e.engine.detectEncoding(c.bytes);
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(Charsets::isKnown(name));
        // There are no headers to name a charset, so the decoder asks the callback, which hands it
        // the name detected above.
        EXPECT_EQ(
            NetworkUtils::parseResponseToString({}, c.bytes, [&](const QByteArray &) { return name; }), c.expected);
    }
}

TEST(JsEngine, LenientJsonAndChannelArguments)
{
    // The lenient form allows keys without quotes and single-quoted strings. Text that is still
    // broken, such as a lone "{", gives null instead of an exception.
    EXPECT_EQ(tryJsonDecode(QStringLiteral("{a: 'x', b: [1]}")), Value::parse(R"({"a":"x","b":[1]})"));
    EXPECT_EQ(tryJsonDecode(QStringLiteral(R"({"a":1})")), Value::parse(R"({"a":1})"));
    EXPECT_TRUE(tryJsonDecode(QStringLiteral("{")).is_null());
    EXPECT_EQ(jsChannelGetFirstArg(Value::parse(R"(["a",1])")), QStringLiteral("a"));
    // The first argument counts only if it is a string; a number or an empty list gives no value,
    // which callers can tell from an empty string.
    EXPECT_FALSE(jsChannelGetFirstArg(Value::parse("[1]")));
    EXPECT_FALSE(jsChannelGetFirstArg(Value::parse("[]")));
    // All arguments become text. Nested lists and objects are written without quotes, so the
    // result is meant for reading and cannot be parsed back as JSON.
    EXPECT_EQ(jsChannelGetArgList(Value::parse(R"([null, 1, 1.5, "t", [1, "a"], {"k": "v"}])")),
        (QStringList { "null", "1", "1.5", "t", "[1, a]", "{k: v}" }));
}

TEST(SourceJsEngine, WorkingChannels)
{
    RunSource s;
    // The content has to be set before the cases run, because java.getString and its relatives
    // select from it.
    s.source.analyzeRule().setContent(QStringLiteral("<div><p class='a'>one</p><p class='a'>two</p></div>"));
    // The cases share one source and run in order: "get" finds what "put" stored just before it,
    // and the variable k is read again after the loop. The 16-digit MD5 is the middle of the full
    // one, digits 9 to 24.
    struct Case {
        const char *name;
        QString script;
        Value expected;
    } cases[] = {
        { "time, default pattern", QStringLiteral("java.timeFormat('2024-02-14 09:05')"), "2024/02/14 09:05" },
        { "time UTC, ISO with Z", QStringLiteral("java.timeFormatUTC('2024-02-14T23:59:58.5Z', 'yyyy-MM-dd HH:mm:ss')"),
            "2024-02-14 23:59:58" },
        { "time, slashed date", QStringLiteral("java.timeFormat('2024/2/3', 'MM月dd日')"), "02月03日" },
        { "time, no arguments", QStringLiteral("java.timeFormat()"), "" },
        { "md5", QStringLiteral("java.md5Encode('abc')"), "900150983cd24fb0d6963f7d28e17f72" },
        { "md5, 16 digits", QStringLiteral("java.md5Encode16('abc')"), "3cd24fb0d6963f7d" },
        { "md5, none", QStringLiteral("java.md5Encode()"), "" },
        { "utf8 to gbk", QStringLiteral("java.utf8ToGbk('abc')"), "abc" },
        { "getString", QStringLiteral("java.getString('class.a@text')"), "one\ntwo" },
        { "getString, none", QStringLiteral("java.getString()"), "" },
        { "getStringList", QStringLiteral("java.getStringList('class.a@text')"), Value::parse(R"(["one","two"])") },
        { "getElements", QStringLiteral("java.getElements('class.a').length"), 2 },
        { "getElement", QStringLiteral("java.getElement('class.a.0')[0]"), "<p class=\"a\">one</p>" },
        { "put one argument", QStringLiteral("java.put('k')"), "" },
        { "put", QStringLiteral("java.put('k', 'v')"), "v" },
        { "get", QStringLiteral("java.get('k')"), "v" },
        { "toNumChapter", QStringLiteral("java.toNumChapter('第一章')"), "第一章" },
        { "t2s", QStringLiteral("java.t2s('這')"), "這" },
        { "s2t, none", QStringLiteral("java.s2t()"), "" },
        { "randomUUID",
            QStringLiteral(
                "/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(java.randomUUID())"),
            true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(s.run(c.script), c.expected) << c.name;
    // java.put must store the value in the source itself, where C++ code can read it, and not just
    // in the script.
    EXPECT_EQ(s.source.getVariable(QStringLiteral("k")), QStringLiteral("v"));
    s.run(QStringLiteral("java.log('hello'); java.log()"));
    EXPECT_TRUE(s.lines.contains(QStringLiteral("java.log:  hello")));
    EXPECT_TRUE(s.lines.contains(QStringLiteral("java.log:  null")));
    // An unparsable time or a blank pattern is a script error.
    EXPECT_EQ(s.run(QStringLiteral("try { java.timeFormat('yesterday') } catch (e) { 'error' }")), Value("error"));
    EXPECT_EQ(
        s.run(QStringLiteral("try { java.timeFormat('2024-01-01', ' ') } catch (e) { 'error' }")), Value("error"));
}

TEST(SourceJsEngine, UnsupportedChannelsLogAndAnswerUndefined)
{
    RunSource s;
    const char *const names[]
        = { "aesBase64DecodeToString", "webView", "createSymmetricCrypto", "decrypt", "startBrowserAwait", "digestHex",
              "setContent", "getCookies", "getCookie", "deleteCookie", "setCookie", "ajax", "ajaxAll" };
    for (const char *name : names) {
        const QString n = QString::fromLatin1(name);
        // The name must exist as a function: if it were missing, the call would throw, and the
        // result would be null instead of the text "undefined".
        EXPECT_EQ(s.run(QStringLiteral("typeof java.") + n + QStringLiteral("('u', 2)")), Value("undefined")) << name;
        EXPECT_TRUE(s.lines.contains(QStringLiteral("onMessage[暂不支持]: java_") + n + QStringLiteral(", [u, 2]")))
            << name;
    }
}

TEST(JsEngine, ResponsesWithoutACharsetAreDecodedByTheDetectedOne)
{
    if (JsEngine::utilsJs().isEmpty())
        JsEngine::loadPresetJsSync();
    // No detector is passed to the decoder below, so it falls back on the shared engine, which
    // needs its charset script for that.
    JsEngine::shared().setup(true, true);
    const QString text = QStringLiteral("今天天气很好，我们去公园散步吧。");
    const QByteArray gbk
        = QByteArray::fromHex("bdf1ccecccecc6f8badcbac3a3acced2c3c7c8a5b9abd4b0c9a2b2bdb0c9a1a3").repeated(20);
    EXPECT_EQ(NetworkUtils::parseResponseToString({}, gbk), text.repeated(20));
    // The header gives a type but no charset, so it does not settle the question, and the UTF-8
    // bytes still have to be recognized.
    EXPECT_EQ(NetworkUtils::parseResponseToString({ { "Content-Type", "text/html" } }, text.toUtf8()), text);
}

// An engine set up on its first use makes its runtime and runs the setup when a script first runs;
// until then ending a run, clearing timers and closing find nothing to do.
TEST(JsEngine, SetupOnFirstUseWaitsForTheFirstScript)
{
    if (JsEngine::utilsJs().isEmpty())
        JsEngine::loadPresetJsSync();
    // The pattern has no end anchor, so it matches whatever the setup line says after "loaded:
    // true".
    const QRegularExpression setupLine(QStringLiteral("^setup utils.min.js \\d+ms, loaded: true"));
    {
        auto engine = std::make_shared<JsEngine>();
        QStringList lines;
        engine->setLogger([&lines](const QString &line) { lines << line; });
        engine->setupOnFirstUse();
        {
            // The scope begins and ends before any script has run. Neither that nor clearTimers()
            // may set off the waiting setup, which the missing log line confirms.
            const JsEngine::RunScope run(engine, std::chrono::milliseconds(500));
            engine->clearTimers();
        }
        EXPECT_TRUE(lines.filter(setupLine).isEmpty());
        EXPECT_EQ(engine->evaluate(QStringLiteral("java.encodeURI('今天 a')")), Value("%E4%BB%8A%E5%A4%A9+a"));
        EXPECT_EQ(engine->eval(QStringLiteral("key + 1"), Value::parse(R"({"key": 2})")), Value(3));
        // Two scripts have run by now, but only the first may have triggered the setup.
        EXPECT_EQ(lines.filter(setupLine).size(), 1) << lines.join(u'\n').toStdString();
    }
    {
        // A setup asked for now replaces the one waiting: it runs once.
        JsEngine engine;
        QStringList lines;
        engine.setLogger([&lines](const QString &line) { lines << line; });
        engine.setupOnFirstUse();
        engine.setup();
        EXPECT_EQ(engine.evaluate(QStringLiteral("typeof java.encodeURI")), Value("function"));
        EXPECT_EQ(lines.filter(setupLine).size(), 1);
    }
    {
        // Closed before any script ran: it answers null and never sets up.
        JsEngine engine;
        QStringList lines;
        engine.setLogger([&lines](const QString &line) { lines << line; });
        engine.setupOnFirstUse();
        engine.close();
        EXPECT_TRUE(engine.evaluate(QStringLiteral("1 + 1")).is_null());
        EXPECT_TRUE(lines.filter(setupLine).isEmpty());
    }
}

// At start the shared engine is only marked: it is made, its assets are read and its scripts run
// when a script first asks for it, so the preset scripts are there on every path that needs them.
TEST(JsEngine, TheSharedEngineIsSetUpOnItsFirstUse)
{
    // A context of its own gives the test a shared engine that no earlier test has touched.
    AppContext context;
    JsEngine::setUpSharedOnFirstUse();
    // find() only looks, while jsEngine() creates the engine on demand, so this check has to come
    // first.
    EXPECT_EQ(context.find<JsEngine>(), nullptr);
    EXPECT_FALSE(context.jsEngine().assetsLoaded());
    EXPECT_FALSE(JsEngine::storyJs().isEmpty()); // reads the assets, runs nothing
    // Reaching the engine through the context does not run the waiting setup, so java is still
    // unknown. JsEngine::shared() on the next line is the call that runs it; swapping the two
    // lines would break this check.
    EXPECT_EQ(context.jsEngine().evaluate(QStringLiteral("typeof java")), Value("undefined"));
    EXPECT_EQ(JsEngine::shared().evaluate(QStringLiteral("typeof java.encodeURI")), Value("function"));
    const QString text = QStringLiteral("今天天气很好，我们去公园散步吧。");
    const QByteArray gbk
        = QByteArray::fromHex("bdf1ccecccecc6f8badcbac3a3acced2c3c7c8a5b9abd4b0c9a2b2bdb0c9a1a3").repeated(20);
    EXPECT_EQ(NetworkUtils::parseResponseToString({}, gbk), text.repeated(20)); // the charset script
}

TEST(JsEngine, DeeplyNestedValuesAreRefusedNotRecursedInto)
{
    Engine e;
    e.engine.onMessage(QStringLiteral("echo"), [](const Value &m) -> Value { return m; });
    // A message nested 100,000 deep is a script error of the call.
    EXPECT_EQ(
        e.engine.evaluate(QStringLiteral("try { sendMessage('echo', '['.repeat(100000) + ']'.repeat(100000)); 'no' } "
                                         "catch (err) { 'refused' }")),
        Value("refused"));
    // A result nested that deep comes back without a crash (as its text form or nothing).
    const Value deep = e.engine.evaluate(QStringLiteral("var a = []; for (var i = 0; i < 100000; i++) a = [a]; a"));
    // Both outcomes are accepted, since the point is that converting the result does not exhaust
    // the native stack.
    EXPECT_TRUE(deep.is_null() || deep.is_string());
    // The variable a is still there from the script before. Writing it out recurses once per
    // level, so the engine's stack limit has to turn that into a script error, and likewise for
    // parsing.
    EXPECT_TRUE(e.engine.evaluate(QStringLiteral("JSON.stringify(a)")).is_null());
    EXPECT_TRUE(e.engine.lastError().contains(QLatin1String("stack overflow")));
    EXPECT_TRUE(e.engine.evaluate(QStringLiteral("JSON.parse('['.repeat(100000) + ']'.repeat(100000))")).is_null());
    EXPECT_TRUE(e.engine.lastError().contains(QLatin1String("stack overflow")));
    // Empty and damaged scripts.
    EXPECT_TRUE(e.engine.evaluate(QString()).is_null());
    EXPECT_TRUE(e.engine.evaluate(QStringLiteral("}{")).is_null());
    // Infinity has no JSON form, yet it must arrive as a double and not as null, which would look
    // like a failed script.
    EXPECT_EQ(e.engine.evaluate(QStringLiteral("1e308 * 10")), Value(std::numeric_limits<double>::infinity()));
}
