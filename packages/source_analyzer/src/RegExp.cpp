#include "RegExp.h"

#include "RuleError.h"

extern "C" {
#include <libregexp.h>
#include <quickjs.h>
}

#include <cstdlib>
#include <vector>

namespace {

// The regex engine takes an opaque context for its allocations and stack checks; it is a small
// QuickJS context of its own, with a memory limit that bounds the backtracking stack.
struct EngineContext {
    JSRuntime *runtime = nullptr;
    JSContext *context = nullptr;
    // Deadline of the match under way; polled by the matcher's backtracking.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

    EngineContext()
    {
        runtime = JS_NewRuntime();
        JS_SetMemoryLimit(runtime, 256 * 1024 * 1024);
        JS_SetInterruptHandler(runtime, &EngineContext::interrupt, this);
        context = JS_NewContextRaw(runtime);
    }
    static int interrupt(JSRuntime *, void *opaque)
    {
        return std::chrono::steady_clock::now() > static_cast<EngineContext *>(opaque)->deadline ? 1 : 0;
    }
    ~EngineContext()
    {
        JS_FreeContext(context);
        JS_FreeRuntime(runtime);
    }
};

// One per thread, ended with it: compiled patterns keep their own copy of the bytecode, so nothing
// outlives it. The stack limit is measured from the caller's frame, so deep recursion in the matcher
// ends the match with an error instead of overflowing the stack.
EngineContext *threadEngine()
{
    thread_local EngineContext engine;
    JS_UpdateStackTop(engine.runtime);
    return &engine;
}

JSContext *engineContext()
{
    return threadEngine()->context;
}

} // namespace

// The bytecode is copied out of the compiling thread's engine, so a pattern may be matched and
// destroyed on any thread.
struct RegExp::Compiled {
    QString pattern;
    std::vector<uint8_t> bytecode;
    int captureCount = 0;
    bool unicode = false;
    std::chrono::milliseconds timeLimit { 0 };
    QStringList names;
};

QString RegExp::Match::captured(int group) const
{
    if (!participated(group))
        return QString();
    return subject.mid(starts[group], ends[group] - starts[group]);
}

namespace {

int compileFlags(const RegExp::Options &options)
{
    int flags = 0;
    if (options.ignoreCase)
        flags |= LRE_FLAG_IGNORECASE;
    if (options.multiLine)
        flags |= LRE_FLAG_MULTILINE;
    if (options.dotAll)
        flags |= LRE_FLAG_DOTALL;
    if (options.unicode)
        flags |= LRE_FLAG_UTF16;
    return flags;
}

} // namespace

QString RegExp::compileError(const QString &pattern, Options options)
{
    const int flags = compileFlags(options);
    const QByteArray utf8 = pattern.toUtf8();
    char error[128] = {};
    int length = 0;
    JSContext *ctx = engineContext();
    uint8_t *bytecode = lre_compile(&length, error, sizeof error, utf8.constData(), size_t(utf8.size()), flags, ctx);
    if (!bytecode)
        return QString::fromUtf8(error);
    js_free(ctx, bytecode);
    return {};
}

std::optional<RegExp> RegExp::create(const QString &pattern, Options options)
{
    const int flags = compileFlags(options);
    const QByteArray utf8 = pattern.toUtf8();
    char error[128];
    int length = 0;
    JSContext *ctx = engineContext();
    uint8_t *bytecode = lre_compile(&length, error, sizeof error, utf8.constData(), size_t(utf8.size()), flags, ctx);
    if (!bytecode)
        return std::nullopt;
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern = pattern;
    compiled->bytecode.assign(bytecode, bytecode + length);
    js_free(ctx, bytecode);
    const uint8_t *code = compiled->bytecode.data();
    compiled->captureCount = lre_get_capture_count(code);
    compiled->unicode = options.unicode;
    compiled->timeLimit = options.timeLimit;
    compiled->names.resize(compiled->captureCount);
    if (lre_get_flags(code) & LRE_FLAG_NAMED_GROUPS) {
        const char *p = lre_get_groupnames(code);
        for (int i = 1; i < compiled->captureCount && p; ++i) {
            compiled->names[i] = QString::fromUtf8(p);
            p += strlen(p) + 1;
        }
    }
    RegExp out;
    out.m_compiled = std::move(compiled);
    return out;
}

QString RegExp::pattern() const
{
    return m_compiled->pattern;
}
int RegExp::captureCount() const
{
    return m_compiled->captureCount - 1;
}
QStringList RegExp::groupNames() const
{
    return m_compiled->names;
}

std::optional<RegExp::Match> RegExp::match(const QString &subject, qsizetype from) const
{
    if (from < 0 || from > subject.size())
        return std::nullopt;
    const int count = m_compiled->captureCount;
    std::vector<uint8_t *> capture(size_t(count) * 2, nullptr);
    const auto *buffer = reinterpret_cast<const uint8_t *>(subject.utf16());
    // Buffer type 1: 16-bit units (the engine reads surrogate pairs itself when compiled with the unicode flag).
    EngineContext *engine = threadEngine();
    const auto start = std::chrono::steady_clock::now();
    engine->deadline = start + m_compiled->timeLimit;
    const int rc = lre_exec(
        capture.data(), m_compiled->bytecode.data(), buffer, int(from), int(subject.size()), 1, engine->context);
    engine->deadline = std::chrono::steady_clock::time_point::max();
    if (rc < 0 && std::chrono::steady_clock::now() - start > m_compiled->timeLimit)
        throw RuleError(QStringLiteral("regular expression stopped after %1 ms: %2")
                            .arg(m_compiled->timeLimit.count())
                            .arg(m_compiled->pattern));
    if (rc != 1)
        return std::nullopt;
    Match m;
    m.subject = subject;
    for (int i = 0; i < count; ++i) {
        if (capture[size_t(2 * i)] && capture[size_t(2 * i + 1)]) {
            m.starts << (capture[size_t(2 * i)] - buffer) / 2;
            m.ends << (capture[size_t(2 * i + 1)] - buffer) / 2;
        } else {
            m.starts << -1;
            m.ends << -1;
        }
    }
    return m;
}

QList<RegExp::Match> RegExp::allMatches(const QString &subject) const
{
    QList<Match> out;
    qsizetype from = 0;
    while (from <= subject.size()) {
        std::optional<Match> m = match(subject, from);
        if (!m)
            break;
        from = m->end() == m->start() ? m->end() + 1 : m->end();
        out << std::move(*m);
    }
    return out;
}

std::optional<RegExp> RegExpExt::from(const QString &pattern)
{
    RegExp::Options options;
    options.ignoreCase = true;
    return RegExp::create(pattern, options);
}

const RegExp &RulePatterns::jsMatcher()
{
    static const RegExp re = *RegExpExt::from(QStringLiteral("<js>([\\w\\W]*?)</js>|@js:([\\w\\W]*)"));
    return re;
}

const RegExp &RulePatterns::htmlMatcher()
{
    static const RegExp re = *RegExpExt::from(QStringLiteral("<[^>]+>"));
    return re;
}
