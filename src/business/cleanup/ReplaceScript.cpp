/*
 * Evaluates small replacement scripts in a QuickJS runtime that lives as long as the object, with
 * a new context for each run(). The runtime polls interrupt() while a script executes; run() sets
 * m_deadline just around the evaluation, and outside it the value is time_point::max(), which
 * stops nothing.
 */
#include "business/cleanup/ReplaceScript.h"

#include "JsEngine.h"

#include <quickjs.h>

#include <stdexcept>

ReplaceScript::ReplaceScript()
{
    m_runtime = JS_NewRuntime();
    if (!m_runtime)
        throw std::runtime_error("cannot create a script runtime");
    const JsEngine::Limits limits;
    JS_SetMemoryLimit(m_runtime, limits.memoryLimit);
    JS_SetMaxStackSize(m_runtime, limits.stackSize);
    // The handler keeps the address of this object, which therefore must not move while the
    // runtime lives.
    JS_SetInterruptHandler(m_runtime, &ReplaceScript::interrupt, this);
}

ReplaceScript::~ReplaceScript()
{
    JS_FreeRuntime(m_runtime);
}

int ReplaceScript::interrupt(JSRuntime *, void *opaque)
{
    return std::chrono::steady_clock::now() > static_cast<ReplaceScript *>(opaque)->m_deadline ? 1 : 0;
}

std::optional<QString> ReplaceScript::run(
    const QString &script, const QString &result, std::chrono::steady_clock::time_point deadline)
{
    JSContext *ctx = JS_NewContext(m_runtime);
    if (!ctx)
        return std::nullopt;
    const QByteArray value = result.toUtf8();
    JSValue global = JS_GetGlobalObject(ctx);
    // JS_SetPropertyStr takes over the new string value, so just the global object is released
    // here.
    JS_SetPropertyStr(ctx, global, "result", JS_NewStringLen(ctx, value.constData(), size_t(value.size())));
    JS_FreeValue(ctx, global);

    const QByteArray code = script.toUtf8();
    m_deadline = deadline;
    JSValue v = JS_Eval(ctx, code.constData(), size_t(code.size()), "<replacement>", JS_EVAL_TYPE_GLOBAL);
    m_deadline = std::chrono::steady_clock::time_point::max();

    std::optional<QString> out;
    if (JS_IsException(v)) {
        // Takes the pending exception off the context and drops it; the caller sees an empty
        // optional.
        JS_FreeValue(ctx, JS_GetException(ctx));
    } else if (JS_IsString(v)) {
        size_t len = 0;
        if (const char *s = JS_ToCStringLen(ctx, &len, v)) {
            out = QString::fromUtf8(s, qsizetype(len));
            JS_FreeCString(ctx, s);
        }
    }
    JS_FreeValue(ctx, v);
    JS_FreeContext(ctx);
    // Functions and their context refer to each other, so freeing the context may leave cycles
    // that the collector has to reclaim before the next run.
    JS_RunGC(m_runtime);
    return out;
}
