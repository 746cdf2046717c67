#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ClockTimer;
struct JSRuntime;
struct JSContext;
class QObject;

// One QuickJS runtime with its own global scope and host channel table. Every evaluation runs
// under a deadline, a memory limit and a stack limit; a script that hits one of them ends with an
// error and the engine stays usable. The runtime is made when the first script runs: an engine
// that never runs one costs no more than its channel table.
class JsEngine
{
public:
    using Value = nlohmann::ordered_json;
    // A host channel: takes the decoded message, answers the value the script receives (null as
    // undefined). An exception becomes a script error.
    using Handler = std::function<Value(const Value &message)>;
    using Logger = std::function<void(const QString &line)>;

    struct Limits {
        std::chrono::milliseconds timeLimit { 10000 };
        size_t memoryLimit = size_t(256) << 20;
        size_t stackSize = size_t(1) << 20;
        // Pending setTimeout calls; one more makes setTimeout throw.
        int maxTimers = 1000;
    };

    // The script time of one run of a source: every evaluation made while the scope lives draws
    // on one budget (each still stops at its own time limit too); once it is spent, evaluations
    // fail at once. Scopes may end in any order; the newest one alive is in force. Pending timers
    // are cancelled when the last scope ends.
    class RunScope
    {
    public:
        RunScope(std::shared_ptr<JsEngine> engine, std::chrono::milliseconds budget);
        ~RunScope();
        RunScope(const RunScope &) = delete;
        RunScope &operator=(const RunScope &) = delete;

    private:
        friend class JsEngine;
        std::shared_ptr<JsEngine> m_engine;
        RunScope *m_older = nullptr;
        std::chrono::milliseconds m_budget;
        std::chrono::nanoseconds m_left;
    };

    explicit JsEngine(Limits limits);
    JsEngine()
        : JsEngine(Limits {})
    {
    }
    ~JsEngine();
    JsEngine(const JsEngine &) = delete;
    JsEngine &operator=(const JsEngine &) = delete;

    // The engine for scripts bound to no source: the one of the current application context,
    // made on its first use and never closed. It also holds the script assets.
    static JsEngine &shared();
    // The shared engine runs setup(true, true) on its first use through shared(), not at start.
    static void setUpSharedOnFirstUse();

    // Reads the four script assets into memory now; else they are read on first use.
    static QCoro::Task<void> loadPresetJs();
    static void loadPresetJsSync();
    static const QByteArray &utilsJs();
    static const QByteArray &chardetJs();
    static const QByteArray &storyJs();
    static const QByteArray &bigIntegerJs();
    static inline const QString kUtils = QStringLiteral(":/packages/source_analyzer/assets/js/utils.min.js");
    static inline const QString kChardet = QStringLiteral(":/packages/source_analyzer/assets/js/chardet.min.js");
    static inline const QString kStory = QStringLiteral(":/packages/source_analyzer/assets/js/story.min.js");
    static inline const QString kBigInteger = QStringLiteral(":/packages/source_analyzer/assets/js/BigInteger.min.js");
    struct Assets {
        QByteArray utils, chardet, story, bigInteger;
    };
    const Assets &assets() const { return m_assets; }
    bool assetsLoaded() const { return m_assetsLoaded; }
    void loadAssets();

    // Defines window/global, the utilities and the `java` object; optionally the page parser and
    // the charset detector. A failing step leaves only its own definitions missing.
    void setup(bool withChardet = false, bool withStory = false);
    // The same setup, run just before the first script instead of now (at once when one has run):
    // a source whose rules hold no script never pays for it.
    void setupOnFirstUse(bool withChardet = false, bool withStory = false);

    // Runs a script in the global scope with the while-loop guard; the value of its last
    // expression, or null when the script failed (see lastError).
    Value evaluate(const QString &script);
    // Bindings held by their sender: while a name is sent with the same value object again, the
    // script gets a fresh view of the object converted the first time, without converting it anew;
    // what a script writes to a view ends with its call. A sender that changes a value sends a new one.
    using SharedBindings = std::vector<std::pair<std::string, std::shared_ptr<const Value>>>;
    // Sets the bindings, then the shared ones, as globals, then evaluates the script.
    Value eval(const QString &script, const Value &bindings, const SharedBindings &shared = {});
    // The error text of the last evaluation that failed.
    const QString &lastError() const { return m_lastError; }
    // Whether the last evaluation was stopped by its time limit or its run's budget (its null is
    // no answer of the script).
    bool lastStopped() const { return m_stopped; }

    // The script lines that assign the bindings (name = value;), in the map's order.
    static QString bindings2Js(const Value &bindings);
    // The text as a template literal that reads back exactly as the text.
    static QString backquoteEscape(const QString &text);
    // The while-loop guard inserted into a script: a loop "while (…) {" of the code (not of a
    // string, template text, comment or regular expression) whose condition holds no parenthesis
    // stops entering its body on its 10,000th round or 30 s after it started, and the engine logs
    // that it stopped it. Do-while and for loops are left alone.
    static QString guardLoops(const QString &script);

    // The charset the charset script names for the first 4096 bytes, lower-case; "" for none.
    QString detectEncoding(const QByteArray &bytes);

    // A channel name keeps its first handler.
    void onMessage(const QString &channel, Handler handler);
    bool hasChannel(const QString &channel) const { return m_channels.contains(channel); }

    // Cancels pending timers; later evaluations answer null.
    void close();
    bool isClosed() const { return m_closed; }
    int pendingTimers() const;
    // Cancels pending timers and forgets their functions.
    void clearTimers();

    // Debug lines of the engine and its channels ("No channel …", "java.log: …").
    void setLogger(Logger logger) { m_logger = std::move(logger); }
    void log(const QString &line) const;

private:
    struct Native;
    struct Setup {
        bool withChardet = false;
        bool withStory = false;
    };
    // The runtime, made on the first call.
    Native &native();
    Value run(const QString &code, bool guard);
    // Sets the deadline of an outer evaluation: its own limit, or what is left of the run's budget.
    void arm();
    // Charges the time since arm() to the run's budget.
    void charge();
    QString stoppedText() const;
    void startTimer(const Value &message);
    void fireTimer(const QString &index);

    Limits m_limits;
    Assets m_assets;
    bool m_assetsLoaded = false;
    std::unique_ptr<Native> m_native;
    std::optional<Setup> m_setupOnFirstUse;
    QHash<QString, Handler> m_channels;
    // The context of the script's timers; they run on the application context's clock.
    std::unique_ptr<QObject> m_timers;
    std::map<quint64, std::unique_ptr<ClockTimer>> m_pending;
    quint64 m_nextTimer = 1;
    Logger m_logger;
    QString m_lastError;
    bool m_stopped = false;
    bool m_closed = false;
    int m_depth = 0;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_armed;
    // The newest run scope alive, none outside a run.
    RunScope *m_run = nullptr;
    // Whether the current deadline is the run's rather than the evaluation's own.
    bool m_byRun = false;

    friend struct JsEngineBridge;
};

// Lenient JSON: strict JSON, else script object literals read without running them; null otherwise.
JsEngine::Value tryJsonDecode(const QString &text);
// The first element of a decoded message when it is a text, else null.
std::optional<QString> jsChannelGetFirstArg(const JsEngine::Value &message);
// Every element of a decoded list message in its text form ("null" for null).
QStringList jsChannelGetArgList(const JsEngine::Value &message);
