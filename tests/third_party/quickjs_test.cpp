/*
 * Checks that the QuickJS library runs the script features listed below, reports errors as
 * exceptions and can be stopped from outside. Each test makes its own runtime and context, and
 * evalToString() turns a result or an exception into text, so a case is a plain string comparison.
 */
#include <gtest/gtest.h>

#include <quickjs.h>

#include <memory>
#include <string>

namespace {

struct RuntimeDeleter {
    void operator()(JSRuntime *rt) const { JS_FreeRuntime(rt); }
};
struct ContextDeleter {
    void operator()(JSContext *ctx) const { JS_FreeContext(ctx); }
};

std::string evalToString(JSContext *ctx, const std::string &code)
{
    JSValue v = JS_Eval(ctx, code.c_str(), code.size(), "<test>", JS_EVAL_TYPE_GLOBAL);
    // The exception is taken out of the context here, so it does not linger there for the next
    // evaluation.
    if (JS_IsException(v)) {
        JSValue e = JS_GetException(ctx);
        const char *s = JS_ToCString(ctx, e);
        std::string msg = std::string("exception: ") + (s ? s : "?");
        JS_FreeCString(ctx, s);
        JS_FreeValue(ctx, e);
        return msg;
    }
    const char *s = JS_ToCString(ctx, v);
    std::string out = s ? s : "";
    JS_FreeCString(ctx, s);
    JS_FreeValue(ctx, v);
    return out;
}

} // namespace

TEST(QuickJs, EvaluatesModernScript)
{
    std::unique_ptr<JSRuntime, RuntimeDeleter> rt(JS_NewRuntime());
    // Declared after the runtime and therefore freed before it, as QuickJS requires.
    std::unique_ptr<JSContext, ContextDeleter> ctx(JS_NewContext(rt.get()));
    const struct {
        const char *name;
        const char *code;
        const char *expected;
    } cases[] = {
        { "arrow and template", "const f = (a, b) => `${a}+${b}`; f(1, 2)", "1+2" },
        { "destructuring and spread", "const {a, ...r} = {a: 1, b: 2, c: 3}; Object.keys(r).join()", "b,c" },
        { "class and getter", "class P { constructor(x) { this.x = x } get d() { return this.x * 2 } }; new P(21).d",
            "42" },
        { "map and set", "new Set([...new Map([[1, 'a'], [2, 'b']]).values(), 'a']).size", "2" },
        { "named groups", "'2024-05'.replace(/(?<y>\\d+)-(?<m>\\d+)/, '$<m>/$<y>')", "05/2024" },
        { "lookbehind", "'price $42'.match(/(?<=\\$)\\d+/)[0]", "42" },
        { "optional chaining", "const o = {}; String(o?.a?.b ?? 'none')", "none" },
        { "bigint", "(2n ** 64n).toString()", "18446744073709551616" },
        { "syntax error is an exception", "let = ;", "exception: SyntaxError: unexpected token in expression: ';'" },
    };
    // The cases share one context, where top-level const and class names stay declared: a new case
    // must not reuse f, a, r, P or o.
    for (const auto &c : cases) {
        EXPECT_EQ(evalToString(ctx.get(), c.code), c.expected) << c.name;
    }
}

TEST(QuickJs, InterruptHandlerStopsEndlessLoop)
{
    std::unique_ptr<JSRuntime, RuntimeDeleter> rt(JS_NewRuntime());
    int calls = 0;
    // A result other than 0 stops the script. The count passes 1000 at call 1001, so the loop ends
    // by number of calls and not by time.
    JS_SetInterruptHandler(
        rt.get(), [](JSRuntime *, void *opaque) { return ++*static_cast<int *>(opaque) > 1000 ? 1 : 0; }, &calls);
    std::unique_ptr<JSContext, ContextDeleter> ctx(JS_NewContext(rt.get()));
    const std::string r = evalToString(ctx.get(), "for(;;){}");
    EXPECT_EQ(r.rfind("exception: InternalError: interrupted", 0), 0u) << r;
    // Far below the limit, so that the handler does not stop this script; it shows that the
    // context still works after an interrupt.
    calls = -1000000;
    EXPECT_EQ(evalToString(ctx.get(), "1 + 1"), "2");
}
