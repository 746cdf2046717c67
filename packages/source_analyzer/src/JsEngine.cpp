/*
 * Runs scripts in an embedded QuickJS interpreter and turns their results into JSON-style host
 * values. A script text passes through the loop guard, a small cache of compiled functions and a
 * deadline armed for the outermost run; its result comes back through a conversion to host values.
 * Scripts reach the host through sendMessage, which hands JSON text to the handler of a named
 * channel, and timers take that way out and return as a new run. The runtime is made on first use,
 * followed by any setup that was put off. Closing an engine makes later evaluations return null.
 */
#include "JsEngine.h"

#include "ScriptScan.h"
#include "context/AppContext.h"
#include "context/ClockTimer.h"
#include "core/Charsets.h"
#include "core/JsonValue.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>

extern "C" {
#include <quickjs.h>
}

#include <algorithm>
#include <list>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include <uchardet.h>

namespace {
Q_LOGGING_CATEGORY(lcJs, "com.brevan.reader.source.js")

QByteArray readAsset(const QString &path)
{
    QFile f(path);
    // Throwing here keeps a failed read apart from an empty file.
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString("cannot read script asset " + path).toStdString());
    return f.readAll();
}

// Text nested deeper is refused while it is parsed, before anything that walks a value
// recursively, such as dump(), gets to it.
constexpr int kMaxJsonDepth = 512;
// The loop guard ends a while loop before this round plus one.
constexpr int kLoopGuardRounds = 9999;

// Strict JSON with a bounded nesting depth.
JsEngine::Value parseJson(const QByteArray &text)
{
    // The callback sees the depth at each parse event, and its true keeps the parsed part.
    // Throwing from it ends the parse, so callers meet one exception path for bad syntax and for
    // excess depth.
    return JsEngine::Value::parse(text.constData(), text.constData() + text.size(),
        [](int depth, JsEngine::Value::parse_event_t, JsEngine::Value &) {
            if (depth > kMaxJsonDepth)
                throw std::runtime_error("JSON nested too deeply");
            return true;
        });
}

QString jsString(JSContext *ctx, JSValueConst v)
{
    // The length is taken along so that a text with an embedded NUL keeps its tail. Converting an
    // object may run script code and throw: the result is then a null QString and the exception
    // stays pending in the context.
    size_t len = 0;
    const char *s = JS_ToCStringLen(ctx, &len, v);
    if (!s)
        return QString();
    QString out = QString::fromUtf8(s, qsizetype(len));
    JS_FreeCString(ctx, s);
    return out;
}

// The pending exception's text; clears it.
QString takeException(JSContext *ctx)
{
    // JS_GetException moves the exception out of the context, so this function owns it and must
    // free it on the way out.
    JSValue e = JS_GetException(ctx);
    QString text = jsString(ctx, e);
    // Only Error objects carry a stack. A script may throw a plain value, such as a text, whose
    // string form is then the whole message.
    if (JS_IsError(ctx, e)) {
        JSValue stack = JS_GetPropertyStr(ctx, e, "stack");
        if (JS_IsString(stack)) {
            const QString s = jsString(ctx, stack).trimmed();
            if (!s.isEmpty())
                text += QLatin1Char('\n') + s;
        }
        JS_FreeValue(ctx, stack);
    }
    JS_FreeValue(ctx, e);
    return text;
}

JSValue newString(JSContext *ctx, const QString &s)
{
    const QByteArray u = s.toUtf8();
    return JS_NewStringLen(ctx, u.constData(), size_t(u.size()));
}

// Host value to script value: null as undefined, structures through JSON.
JSValue toJs(JSContext *ctx, const JsEngine::Value &v)
{
    // The caller owns the returned value. Only the structured case parses text; it can yield
    // JS_EXCEPTION with the exception pending, which the caller has to clear.
    switch (v.type()) {
    case JsEngine::Value::value_t::null:
    case JsEngine::Value::value_t::discarded:
        return JS_UNDEFINED;
    case JsEngine::Value::value_t::string:
        return newString(ctx, JsonValue::fromStd(v.get_ref<const std::string &>()));
    case JsEngine::Value::value_t::boolean:
        return JS_NewBool(ctx, v.get<bool>());
    case JsEngine::Value::value_t::number_integer:
        return JS_NewInt64(ctx, v.get<int64_t>());
    case JsEngine::Value::value_t::number_unsigned:
        // Non-negative integers parsed from JSON arrive as unsigned, so a plain 5 takes this path.
        // The range reaches beyond int64_t, hence the double; above 2^53 neighbouring integers can
        // merge.
        return JS_NewFloat64(ctx, double(v.get<uint64_t>()));
    case JsEngine::Value::value_t::number_float:
        return JS_NewFloat64(ctx, v.get<double>());
    default: {
        // With the replace handler, invalid UTF-8 inside a text becomes U+FFFD; the default
        // handler would make dump() throw.
        const std::string text = v.dump(-1, ' ', false, JsEngine::Value::error_handler_t::replace);
        return JS_ParseJSON(ctx, text.c_str(), text.size(), "<host>");
    }
    }
}

// Script value to host value: texts, numbers, booleans, byte lists, lists and maps; functions and
// other values that JSON cannot carry as their text form.
JsEngine::Value fromJs(JSContext *ctx, JSValueConst v)
{
    // Undefined and null both become a host null, so a caller cannot tell them apart, nor from a
    // failed script without looking at the last error.
    if (JS_IsUndefined(v) || JS_IsNull(v))
        return nullptr;
    if (JS_IsString(v))
        return JsonValue::toStd(jsString(ctx, v));
    if (JS_IsBool(v))
        return bool(JS_ToBool(ctx, v));
    // Values the engine stores as small integers stay integers for the host; other numbers become
    // doubles.
    if (JS_VALUE_GET_TAG(v) == JS_TAG_INT)
        return int64_t(JS_VALUE_GET_INT(v));
    if (JS_IsNumber(v)) {
        double d = 0;
        JS_ToFloat64(ctx, &d, v);
        return d;
    }
    if (JS_IsObject(v) && !JS_IsFunction(ctx, v)) {
        size_t size = 0;
        // This call throws a TypeError for an object that is not an ArrayBuffer. A typed array is
        // not one either and goes on to the JSON path below.
        uint8_t *bytes = JS_GetArrayBuffer(ctx, &size, v);
        if (bytes) {
            JsEngine::Value list = JsEngine::Value::array();
            for (size_t i = 0; i < size; ++i)
                list.push_back(int(bytes[i]));
            return list;
        }
        // Drops the TypeError of the failed buffer test, so that it is not mistaken for an error
        // of the stringify call that follows.
        JS_FreeValue(ctx, JS_GetException(ctx));
        JSValue json = JS_JSONStringify(ctx, v, JS_UNDEFINED, JS_UNDEFINED);
        // The result is no text when stringify throws, as for a circular object, or when a toJSON
        // method returns undefined. Such objects, and texts that parseJson() refuses for their
        // depth, fall through to the string form, for example "[object Object]".
        if (JS_IsString(json)) {
            const QString text = jsString(ctx, json);
            JS_FreeValue(ctx, json);
            try {
                return parseJson(text.toUtf8());
            } catch (const std::exception &) {
            }
        } else {
            JS_FreeValue(ctx, json);
            JS_FreeValue(ctx, JS_GetException(ctx));
        }
    }
    // Functions arrive here as their source text and a BigInt such as 10n as "10". A Symbol makes
    // the conversion throw, which is why the exception is cleared afterwards.
    const QString text = jsString(ctx, v);
    JS_FreeValue(ctx, JS_GetException(ctx));
    return JsonValue::toStd(text);
}

// A script with let, const or class declarations runs inside a block, so that its top-level
// declarations end with the evaluation instead of colliding with the next script's; var
// declarations still become globals. Other scripts run as written.
QByteArray blockScoped(const QString &script)
{
    // The words are matched anywhere, also inside a string or a comment, so a script can get the
    // block without declaring anything.
    static const QRegularExpression lexical(QStringLiteral("\\b(let|const|class)\\b"));
    if (!script.contains(lexical))
        return script.toUtf8();
    // The newline before the closing brace ends a trailing // comment that would otherwise swallow
    // it. A block keeps the completion value: "let a = 2; a * 3" still evaluates to 6.
    return QByteArray("{\n") + script.toUtf8() + QByteArray("\n}");
}

// The script half of the bridge, run once by native(). The console functions put a level in front
// of their arguments. setTimeout keeps the function in __timeoutFns and sends only its index ("0"
// for the first), because a function cannot travel through JSON; fireTimer() looks it up again by
// that index. When the message throws, the stored function is removed and the script sees the
// error.
const char kBridgeJs[] = R"JS(
var console = {
  log: function () { sendMessage('ConsoleLog', JSON.stringify(['log'].concat(Array.prototype.slice.call(arguments)))); },
  warn: function () { sendMessage('ConsoleLog', JSON.stringify(['info'].concat(Array.prototype.slice.call(arguments)))); },
  error: function () { sendMessage('ConsoleLog', JSON.stringify(['error'].concat(Array.prototype.slice.call(arguments)))); }
};
var __timeoutCount = 0, __timeoutFns = {};
function setTimeout(fn, timeout) {
  var timeoutIndex = '' + (__timeoutCount++);
  __timeoutFns[timeoutIndex] = fn;
  try {
    sendMessage('SetTimeout', JSON.stringify({ timeoutIndex: timeoutIndex, timeout: timeout }));
  } catch (e) {
    delete __timeoutFns[timeoutIndex];
    throw e;
  }
  return timeoutIndex;
}
)JS";

} // namespace

// A copy of a value made of plain data (objects, arrays, texts, numbers, booleans, null) as
// JS_ParseJSON builds it; texts are shared, as they cannot change. JS_EXCEPTION when nested too deep.
JSValue copyData(JSContext *ctx, JSValueConst v, int depth = 0)
{
    if (!JS_IsObject(v))
        return JS_DupValue(ctx, v);
    // Bounds the native recursion. The top value has depth 0, so 257 nested levels pass and the
    // next one throws; JsEngine::eval() answers that by binding the value's text form.
    if (depth > 256)
        return JS_ThrowRangeError(ctx, "value nested too deep");
    const bool array = JS_IsArray(ctx, v) > 0;
    JSValue out = array ? JS_NewArray(ctx) : JS_NewObject(ctx);
    if (JS_IsException(out))
        return out;
    JSPropertyEnum *props = nullptr;
    uint32_t count = 0;
    // Asking for enumerable names leaves out an array's own length, which grows by itself as the
    // elements are defined on the copy.
    if (JS_GetOwnPropertyNames(ctx, &props, &count, v, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) < 0) {
        JS_FreeValue(ctx, out);
        return JS_EXCEPTION;
    }
    bool failed = false;
    // After a failure the loop still visits the remaining entries, because each name's atom has to
    // be released.
    for (uint32_t i = 0; i < count; ++i) {
        if (!failed) {
            JSValue item = JS_GetProperty(ctx, v, props[i].atom);
            JSValue copy = copyData(ctx, item, depth + 1);
            JS_FreeValue(ctx, item);
            // JS_DefinePropertyValue takes over the copy even when it fails, so the copy is not
            // freed here.
            failed = JS_IsException(copy) || JS_DefinePropertyValue(ctx, out, props[i].atom, copy, JS_PROP_C_W_E) < 0;
        }
        JS_FreeAtom(ctx, props[i].atom);
    }
    js_free(ctx, props);
    if (failed) {
        JS_FreeValue(ctx, out);
        return JS_EXCEPTION;
    }
    return out;
}

namespace {

// A script's view of a shared value: it reads the properties of the converted value, which no
// script ever changes; writes, definitions and deletions land in an overlay that ends with the
// view. Nested objects are read through views of their own (kept in the overlay, so a script
// sees its writes to them), nested arrays as copies.
struct HostView {
    // The view holds its own reference, so it keeps working after the engine has replaced the
    // binding it came from.
    JSValue base = JS_UNDEFINED;
    // Null-prototype object, made on the first write or nested read.
    JSValue overlay = JS_UNDEFINED;
    // Properties of the base a script deleted.
    std::vector<JSAtom> deleted;

    static JSClassID classId()
    {
        // A class id is valid for the whole process while classes are registered per runtime, so
        // the id is made once and shared by all engines.
        static const JSClassID id = [] {
            JSClassID made = 0;
            return JS_NewClassID(&made);
        }();
        return id;
    }
    // Gives null for an object of another class, as JS_GetOpaque checks the class id.
    static HostView *of(JSValueConst obj) { return static_cast<HostView *>(JS_GetOpaque(obj, classId())); }

    // The class in a runtime, with Object.prototype as the prototype of its objects.
    static void install(JSContext *ctx)
    {
        JSRuntime *rt = JS_GetRuntime(ctx);
        // Registration belongs to the runtime and the prototype to the context. Both must be in
        // place before make() is called there.
        if (!JS_IsRegisteredClass(rt, classId())) {
            static JSClassExoticMethods exotic = { &getOwnProperty, &ownKeys, &deleteProperty, &defineProperty,
                &hasProperty, &getProperty, &setProperty };
            static const JSClassDef def = { "Object", &finalize, &mark, nullptr, &exotic };
            JS_NewClass(rt, classId(), &def);
        }
        JSValue plain = JS_NewObject(ctx);
        // Takes the prototype from a fresh plain object, so inherited methods such as
        // hasOwnProperty work on views. JS_SetClassProto takes over the reference.
        JS_SetClassProto(ctx, classId(), JS_GetPrototype(ctx, plain));
        JS_FreeValue(ctx, plain);
    }

    static JSValue make(JSContext *ctx, JSValueConst base)
    {
        JSValue obj = JS_NewObjectClass(ctx, int(classId()));
        if (JS_IsException(obj))
            return obj;
        auto *view = new HostView;
        view->base = JS_DupValue(ctx, base);
        // From here on the script object owns the view, and finalize() deletes it together with
        // the values and atoms it holds.
        JS_SetOpaque(obj, view);
        return obj;
    }

    static void finalize(JSRuntime *rt, JSValue obj)
    {
        HostView *view = of(obj);
        if (!view)
            return;
        JS_FreeValueRT(rt, view->base);
        JS_FreeValueRT(rt, view->overlay);
        for (JSAtom a : view->deleted)
            JS_FreeAtomRT(rt, a);
        delete view;
    }
    static void mark(JSRuntime *rt, JSValueConst obj, JS_MarkFunc *markFunc)
    {
        if (HostView *view = of(obj)) {
            // The cycle collector cannot see references kept in C++ memory by itself. Without this
            // report, a cycle such as view.self = view, which runs through the overlay, would not
            // be collected.
            JS_MarkValue(rt, view->base, markFunc);
            JS_MarkValue(rt, view->overlay, markFunc);
        }
    }

    bool isDeleted(JSAtom a) const { return std::find(deleted.begin(), deleted.end(), a) != deleted.end(); }
    void undelete(JSContext *ctx, JSAtom a)
    {
        const auto it = std::find(deleted.begin(), deleted.end(), a);
        if (it != deleted.end()) {
            // The list owns a reference to each atom in it, so the atom is released before its
            // entry goes.
            JS_FreeAtom(ctx, *it);
            deleted.erase(it);
        }
    }
    bool inOverlay(JSContext *ctx, JSAtom a) const
    {
        // A null descriptor only asks whether the property exists. An error (-1) counts as absent
        // here and in inBase().
        return JS_IsObject(overlay) && JS_GetOwnProperty(ctx, nullptr, overlay, a) > 0;
    }
    bool inBase(JSContext *ctx, JSAtom a) const
    {
        return !isDeleted(a) && JS_GetOwnProperty(ctx, nullptr, base, a) > 0;
    }
    int ensureOverlay(JSContext *ctx)
    {
        if (!JS_IsObject(overlay))
            overlay = JS_NewObjectProto(ctx, JS_NULL);
        // A failed creation is stored as undefined, so the field does not keep an exception mark
        // and a later call can try again.
        return JS_IsException(overlay) ? (overlay = JS_UNDEFINED, -1) : 0;
    }

    // The value of a base property for scripts: nested objects become views, nested arrays
    // copies, both kept in the overlay; JS_UNDEFINED with *found false when absent.
    JSValue baseValue(JSContext *ctx, JSAtom a, bool *found)
    {
        // Callers must have found the property missing from the overlay first: for a nested value
        // this function writes there and would replace what the script had stored.
        JSPropertyDescriptor desc;
        *found = false;
        if (isDeleted(a))
            return JS_UNDEFINED;
        const int r = JS_GetOwnProperty(ctx, &desc, base, a);
        if (r <= 0)
            return r < 0 ? JS_EXCEPTION : JS_UNDEFINED;
        *found = true;
        JS_FreeValue(ctx, desc.getter);
        JS_FreeValue(ctx, desc.setter);
        if (!JS_IsObject(desc.value))
            return desc.value;
        // Trace for base {a: {b: 1}}: reading v.a makes a view of the inner object and stores it
        // in the overlay. A following v.a.b = 2 writes to that inner view, and the next v.a finds
        // the same view in the overlay, so v.a.b reads 2 while the base still holds 1.
        JSValue nested = JS_IsArray(ctx, desc.value) > 0 ? copyData(ctx, desc.value) : make(ctx, desc.value);
        JS_FreeValue(ctx, desc.value);
        // The overlay receives its own reference; the one in nested goes to the caller, or is
        // freed when storing fails.
        if (JS_IsException(nested) || ensureOverlay(ctx) < 0
            || JS_DefinePropertyValue(ctx, overlay, a, JS_DupValue(ctx, nested), JS_PROP_C_W_E) < 0) {
            JS_FreeValue(ctx, nested);
            return JS_EXCEPTION;
        }
        return nested;
    }

    static JSValue getProperty(JSContext *ctx, JSValueConst obj, JSAtom a, JSValueConst receiver)
    {
        // The search runs from overlay to base to prototype chain, so a script's write hides the
        // shared value and an own property hides an inherited one.
        HostView *view = of(obj);
        if (JS_IsObject(view->overlay)) {
            JSPropertyDescriptor desc;
            const int r = JS_GetOwnProperty(ctx, &desc, view->overlay, a);
            if (r < 0)
                return JS_EXCEPTION;
            if (r > 0) {
                if (!(desc.flags & JS_PROP_GETSET)) {
                    JS_FreeValue(ctx, desc.getter);
                    JS_FreeValue(ctx, desc.setter);
                    return desc.value;
                }
                // Accessors get into the overlay through defineProperty(). The getter is called
                // with the receiver, so its "this" is the object being read even if the view is
                // only that object's prototype. An accessor without a getter reads as undefined.
                JSValue out
                    = JS_IsFunction(ctx, desc.getter) ? JS_Call(ctx, desc.getter, receiver, 0, nullptr) : JS_UNDEFINED;
                JS_FreeValue(ctx, desc.getter);
                JS_FreeValue(ctx, desc.setter);
                JS_FreeValue(ctx, desc.value);
                return out;
            }
        }
        bool found = false;
        JSValue v = view->baseValue(ctx, a, &found);
        if (found || JS_IsException(v))
            return v;
        JSValue proto = JS_GetPrototype(ctx, obj);
        // The receiver is passed on, so an inherited getter also sees the object the read began
        // with.
        JSValue out = JS_IsObject(proto) ? JS_GetPropertyInternal(ctx, proto, a, receiver, 0) : JS_UNDEFINED;
        JS_FreeValue(ctx, proto);
        return out;
    }

    static int getOwnProperty(JSContext *ctx, JSPropertyDescriptor *desc, JSValueConst obj, JSAtom a)
    {
        HostView *view = of(obj);
        if (JS_IsObject(view->overlay)) {
            const int r = JS_GetOwnProperty(ctx, desc, view->overlay, a);
            // Nonzero covers both a property found (1) and an error (-1); only an absent one goes
            // on to the base.
            if (r != 0)
                return r;
        }
        bool found = false;
        JSValue v = view->baseValue(ctx, a, &found);
        if (JS_IsException(v))
            return -1;
        if (!found)
            return 0;
        // The engine passes a null descriptor when it asks only for existence; the value then has
        // no taker and is freed.
        if (desc) {
            // Base properties are reported as writable, enumerable and configurable, since a
            // script may change them through the overlay.
            desc->flags = JS_PROP_C_W_E;
            desc->value = v;
            desc->getter = JS_UNDEFINED;
            desc->setter = JS_UNDEFINED;
        } else {
            JS_FreeValue(ctx, v);
        }
        return 1;
    }

    // The keys of the base in its order, less the deleted ones, then those only in the overlay.
    static int ownKeys(JSContext *ctx, JSPropertyEnum **tab, uint32_t *len, JSValueConst obj)
    {
        HostView *view = of(obj);
        // Without JS_GPN_ENUM_ONLY, keys a script has defined as non-enumerable are listed as
        // well.
        const int mask = JS_GPN_STRING_MASK | JS_GPN_SYMBOL_MASK;
        JSPropertyEnum *baseKeys = nullptr, *extraKeys = nullptr;
        uint32_t baseCount = 0, extraCount = 0;
        if (JS_GetOwnPropertyNames(ctx, &baseKeys, &baseCount, view->base, mask) < 0)
            return -1;
        if (JS_IsObject(view->overlay)
            && JS_GetOwnPropertyNames(ctx, &extraKeys, &extraCount, view->overlay, mask) < 0) {
            freeKeys(ctx, baseKeys, baseCount);
            return -1;
        }
        // The extra element keeps the size above zero for an object without keys, so a null result
        // can only mean that the allocation failed.
        auto *out
            = static_cast<JSPropertyEnum *>(js_malloc(ctx, sizeof(JSPropertyEnum) * (baseCount + extraCount + 1)));
        uint32_t n = 0;
        if (out) {
            // Example: with base {a, b, c}, after "delete v.b; v.a = 1; v.d = 2" this loop lists a
            // and c, and the next adds only d, as a was already listed from the base. A key that
            // is deleted and then set again returns to its place in the base order.
            for (uint32_t i = 0; i < baseCount; ++i) {
                if (!view->isDeleted(baseKeys[i].atom) || view->inOverlay(ctx, baseKeys[i].atom))
                    out[n++] = { false, JS_DupAtom(ctx, baseKeys[i].atom) };
            }
            for (uint32_t i = 0; i < extraCount; ++i) {
                const JSAtom a = extraKeys[i].atom;
                if (view->isDeleted(a) || JS_GetOwnProperty(ctx, nullptr, view->base, a) <= 0)
                    out[n++] = { false, JS_DupAtom(ctx, a) };
            }
        }
        // The output holds its own atom references, so both source lists can go. An overlay that
        // was never made leaves a null list with count 0.
        freeKeys(ctx, baseKeys, baseCount);
        freeKeys(ctx, extraKeys, extraCount);
        if (!out)
            return -1;
        *tab = out;
        *len = n;
        return 0;
    }
    static void freeKeys(JSContext *ctx, JSPropertyEnum *keys, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            JS_FreeAtom(ctx, keys[i].atom);
        js_free(ctx, keys);
    }

    static int hasProperty(JSContext *ctx, JSValueConst obj, JSAtom a)
    {
        HostView *view = of(obj);
        if (view->inOverlay(ctx, a) || view->inBase(ctx, a))
            return 1;
        // Own properties are settled above; this makes inherited names work, as in "'toString' in
        // view".
        JSValue proto = JS_GetPrototype(ctx, obj);
        const int r = JS_IsObject(proto) ? JS_HasProperty(ctx, proto, a) : 0;
        JS_FreeValue(ctx, proto);
        return r;
    }

    static int setProperty(
        JSContext *ctx, JSValueConst obj, JSAtom a, JSValueConst value, JSValueConst receiver, int flags)
    {
        // A view in the prototype chain of another object: the value becomes the receiver's own.
        if (JS_VALUE_GET_PTR(receiver) != JS_VALUE_GET_PTR(obj))
            return JS_DefinePropertyValue(
                ctx, receiver, a, JS_DupValue(ctx, value), JS_PROP_C_W_E | (flags & JS_PROP_THROW));
        HostView *view = of(obj);
        // An existing overlay entry is set rather than redefined, so that a setter or a read-only
        // flag the script put on it still takes effect.
        if (view->inOverlay(ctx, a))
            return JS_SetPropertyInternal(ctx, view->overlay, a, JS_DupValue(ctx, value), flags);
        if (view->ensureOverlay(ctx) < 0)
            return -1;
        // Clears the deletion mark. With the mark left in place, ownKeys() would list the key
        // twice, once from the base and once from the overlay.
        view->undelete(ctx, a);
        return JS_DefinePropertyValue(ctx, view->overlay, a, JS_DupValue(ctx, value), JS_PROP_C_W_E);
    }

    static int defineProperty(JSContext *ctx, JSValueConst obj, JSAtom a, JSValueConst value, JSValueConst getter,
        JSValueConst setter, int flags)
    {
        HostView *view = of(obj);
        if (!view->inOverlay(ctx, a)) {
            // A partial descriptor keeps the value it redefines.
            bool found = false;
            // Example: for base {a: 5}, Object.defineProperty(v, 'a', {enumerable: false}) first
            // copies 5 into the overlay and then changes only the flag there. Without the copy, a
            // would become undefined.
            JSValue v = view->baseValue(ctx, a, &found);
            if (JS_IsException(v))
                return -1;
            if (view->ensureOverlay(ctx) < 0) {
                JS_FreeValue(ctx, v);
                return -1;
            }
            if (found && JS_DefinePropertyValue(ctx, view->overlay, a, v, JS_PROP_C_W_E) < 0)
                return -1;
            // When the property was found, JS_DefinePropertyValue has already consumed the value.
            if (!found)
                JS_FreeValue(ctx, v);
            view->undelete(ctx, a);
        }
        return JS_DefineProperty(ctx, view->overlay, a, value, getter, setter, flags);
    }

    static int deleteProperty(JSContext *ctx, JSValueConst obj, JSAtom a)
    {
        HostView *view = of(obj);
        if (view->inOverlay(ctx, a)) {
            // A property defined as non-configurable gives 0 here, and the deletion is refused
            // before the base is touched.
            const int r = JS_DeleteProperty(ctx, view->overlay, a, 0);
            if (r <= 0)
                return r;
        }
        // A written property can exist in both layers, so the base needs its mark too or its value
        // would reappear. inBase() is false for a marked key, so an atom is recorded once.
        // Deleting an absent property succeeds, as in plain JavaScript.
        if (view->inBase(ctx, a))
            view->deleted.push_back(JS_DupAtom(ctx, a));
        return 1;
    }
};

} // namespace

// Holds what QuickJS needs for one engine. The stored script values belong to the context, so they
// must be released through forgetBindings() before the context is freed.
struct JsEngine::Native {
    JSRuntime *runtime = nullptr;
    JSContext *context = nullptr;
    // The last shared binding of each name and its script object, which no script changes: while
    // the same value is sent again, a script gets a new view of that object instead of a new parse.
    struct Binding {
        // Keeping the host value alive also keeps its address from being reused, which the pointer
        // comparison in bind() depends on.
        std::shared_ptr<const JsEngine::Value> value;
        JSValue object = JS_UNDEFINED;
    };
    std::unordered_map<std::string, Binding> bindings;
    // Compiled scripts by their text (with the loop guard's mark), the most recently run first.
    // Long texts (the script assets, run once) are not kept.
    static constexpr size_t kCompiledKept = 256;
    // Counted in UTF-16 units of the script as given, before the loop guard adds to it.
    static constexpr qsizetype kCompiledLongest = 16 * 1024;
    using Compiled = std::list<std::pair<QString, JSValue>>;
    // List iterators survive moves within the list and the removal of other entries, so the hash
    // below can store them.
    Compiled compiled;
    QHash<QString, Compiled::iterator> compiledByText;

    void forgetBindings()
    {
        // Drops the compiled functions as well as the bindings, since both hold references into
        // the context.
        for (auto &[name, binding] : bindings)
            JS_FreeValue(context, binding.object);
        bindings.clear();
        for (auto &[text, function] : compiled)
            JS_FreeValue(context, function);
        compiled.clear();
        compiledByText.clear();
    }
    // The compiled function of a script, compiled on its first run and owned by the caller;
    // JS_EXCEPTION when it does not compile.
    JSValue compile(const QString &code, bool guard)
    {
        // The mark keeps guarded and unguarded forms of the same text apart, as they compile to
        // different code.
        QString key = (guard ? QLatin1Char('g') : QLatin1Char('-')) + code;
        if (const auto it = compiledByText.constFind(key); it != compiledByText.cend()) {
            compiled.splice(compiled.begin(), compiled, *it);
            // JS_EvalFunction consumes the function it is given, so the caller gets a reference of
            // its own and the cache keeps another.
            return JS_DupValue(context, compiled.front().second);
        }
        // The guard works on the script as written; the block goes around its result.
        const QByteArray source = blockScoped(guard ? JsEngine::guardLoops(code) : code);
        // Nothing runs yet: a syntax error already shows up here as an exception. JS_Eval wants a
        // NUL after the source, which QByteArray provides.
        JSValue function = JS_Eval(context, source.constData(), size_t(source.size()), "<script>",
            JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
        // A script that failed to compile is not cached, so running it again reports the error
        // again.
        if (JS_IsException(function) || code.size() > kCompiledLongest)
            return function;
        if (compiled.size() >= kCompiledKept) {
            // The hash entry goes first, because its key is read from the list node about to be
            // removed.
            compiledByText.remove(compiled.back().first);
            JS_FreeValue(context, compiled.back().second);
            compiled.pop_back();
        }
        compiled.emplace_front(std::move(key), JS_DupValue(context, function));
        compiledByText.insert(compiled.front().first, compiled.begin());
        return function;
    }
    JSValue bind(const std::string &name, const std::shared_ptr<const JsEngine::Value> &value)
    {
        // Scalars and null are cheap to convert and cannot be changed by a script, so they skip
        // the binding cache. A null pointer is bound as undefined.
        if (!value || !value->is_structured())
            return toJs(context, value ? *value : JsEngine::Value());
        Binding &b = bindings[name];
        // Compares pointers, not contents: an equal value under a new pointer is converted again.
        if (b.value != value) {
            JS_FreeValue(context, b.object);
            b.object = toJs(context, *value);
            b.value = value;
            if (JS_IsException(b.object)) {
                // Removing the entry makes the next call convert the value anew; otherwise the
                // pointers would match and the failed object would be used. The reference b ends
                // with it.
                bindings.erase(name);
                return JS_EXCEPTION;
            }
        }
        // A view does not pass Array.isArray(), so a list is copied in full for a script. A map
        // costs one small view object whatever its size.
        if (JS_IsArray(context, b.object) > 0)
            return copyData(context, b.object);
        return HostView::make(context, b.object);
    }
};

// The C entry points of the bridge.
struct JsEngineBridge {
    static int interrupt(JSRuntime *, void *opaque)
    {
        auto *engine = static_cast<JsEngine *>(opaque);
        // QuickJS polls this while code runs, and 1 aborts the script. The depth test keeps a
        // deadline left from an earlier run from stopping code evaluated outside run(), as in
        // clearTimers().
        return engine->m_depth > 0 && std::chrono::steady_clock::now() > engine->m_deadline ? 1 : 0;
    }

    // The loop guard stopped a loop: (rounds, start time in ms).
    static JSValue loopStopped(JSContext *ctx, JSValueConst, int argc, JSValueConst *argv)
    {
        auto *engine = static_cast<JsEngine *>(JS_GetContextOpaque(ctx));
        double rounds = 0, start = 0;
        if (argc > 1) {
            JS_ToFloat64(ctx, &rounds, argv[0]);
            JS_ToFloat64(ctx, &start, argv[1]);
        }
        const qint64 took = QDateTime::currentMSecsSinceEpoch() - qint64(start);
        // The guard passes its round count: 10000 means the round limit was hit, while a lower
        // count means the time limit ended the loop.
        engine->log(rounds > kLoopGuardRounds
                ? QStringLiteral("loop guard: a while loop stopped after %1 rounds").arg(kLoopGuardRounds)
                : QStringLiteral("loop guard: a while loop stopped after %1 ms").arg(took));
        return JS_UNDEFINED;
    }

    static JSValue sendMessage(JSContext *ctx, JSValueConst, int argc, JSValueConst *argv)
    {
        auto *engine = static_cast<JsEngine *>(JS_GetContextOpaque(ctx));
        const QString channel = argc > 0 ? jsString(ctx, argv[0]) : QString();
        // A message to an unknown channel is logged and answered with undefined, so the script
        // goes on.
        const auto it = engine->m_channels.constFind(channel);
        if (it == engine->m_channels.constEnd()) {
            engine->log(QStringLiteral("No channel ") + channel + QStringLiteral(" registered"));
            return JS_UNDEFINED;
        }
        // The handler is copied so that it stays whole even if the channel table changes while it
        // runs.
        const JsEngine::Handler handler = it.value();
        // C++ exceptions must not unwind through the interpreter's C frames. They become script
        // errors instead, which the script can catch.
        try {
            const QString text = argc > 1 && !JS_IsUndefined(argv[1]) ? jsString(ctx, argv[1]) : QString();
            // A missing or empty message reaches the handler as null, without going through the
            // parser.
            const JsEngine::Value message = text.isEmpty() ? JsEngine::Value() : parseJson(text.toUtf8());
            return toJs(ctx, handler(message));
        } catch (const std::exception &e) {
            return JS_ThrowInternalError(ctx, "%s", e.what());
        } catch (...) {
            return JS_ThrowInternalError(ctx, "channel %s failed", channel.toUtf8().constData());
        }
    }
};

JsEngine::JsEngine(Limits limits)
    : m_limits(limits)
    , m_timers(std::make_unique<QObject>())
{
    onMessage(QStringLiteral("ConsoleLog"), [this](const Value &message) -> Value {
        QStringList parts = jsChannelGetArgList(message);
        // The first entry is the level put there by the console functions; it is not part of the
        // logged text.
        if (!parts.isEmpty())
            parts.removeFirst();
        log(parts.join(u' '));
        return nullptr;
    });
    onMessage(QStringLiteral("SetTimeout"), [this](const Value &message) -> Value {
        // Throwing makes the script's setTimeout call fail and drop its stored function. Errors
        // from startTimer() below are only logged, so the call still returns an index.
        if (int(m_pending.size()) >= m_limits.maxTimers)
            throw std::runtime_error(
                "setTimeout: too many pending timers (at most " + std::to_string(m_limits.maxTimers) + ")");
        try {
            startTimer(message);
        } catch (const std::exception &e) {
            log(QStringLiteral("Exception no setTimeout: ") + QString::fromUtf8(e.what()));
        }
        return nullptr;
    });
    // Charset detection for the charset script (uchardet over the given byte values).
    onMessage(QStringLiteral("DetectCharset"), [](const Value &message) -> Value {
        if (!message.is_array())
            return nullptr;
        QByteArray bytes;
        bytes.reserve(qsizetype(message.size()));
        // An entry that is not a number counts as byte 0, so the later bytes keep their positions.
        for (const Value &b : message)
            bytes.append(char(b.is_number() ? b.get<int>() : 0));
        uchardet_t detector = uchardet_new();
        uchardet_handle_data(detector, bytes.constData(), size_t(bytes.size()));
        uchardet_data_end(detector);
        // The name belongs to the detector, so it is copied before the detector is deleted.
        const QString name = QString::fromLatin1(uchardet_get_charset(detector)).toLower();
        uchardet_delete(detector);
        // ASCII is a subset of UTF-8 and is reported as such; no verdict gives null.
        if (name.isEmpty() || name == QLatin1String("ascii"))
            return name.isEmpty() ? Value() : Value("utf-8");
        // Only names the decoders know: any other would decode as UTF-8 while claiming otherwise.
        if (!Charsets::isKnown(name)) {
            qCDebug(lcJs).noquote() << QStringLiteral("DetectCharset: no decoder for ") + name;
            return Value();
        }
        return JsonValue::toStd(name);
    });
}

JsEngine::~JsEngine()
{
    // Timers go first, because their callbacks point to this engine. The rest follows from the
    // inside out: stored values, context, runtime.
    m_pending.clear();
    m_timers.reset();
    if (!m_native)
        return;
    if (m_native->context) {
        m_native->forgetBindings();
        JS_FreeContext(m_native->context);
    }
    if (m_native->runtime)
        JS_FreeRuntime(m_native->runtime);
}

JsEngine::Native &JsEngine::native()
{
    if (m_native)
        return *m_native;
    auto native = std::make_unique<Native>();
    native->runtime = JS_NewRuntime();
    if (!native->runtime)
        throw std::runtime_error("cannot create a script runtime");
    JS_SetMemoryLimit(native->runtime, m_limits.memoryLimit);
    JS_SetMaxStackSize(native->runtime, m_limits.stackSize);
    // The runtime and the context both keep this pointer, so the engine must stay at its address
    // while they live.
    JS_SetInterruptHandler(native->runtime, &JsEngineBridge::interrupt, this);
    native->context = JS_NewContext(native->runtime);
    JS_SetContextOpaque(native->context, this);
    HostView::install(native->context);
    JSValue global = JS_GetGlobalObject(native->context);
    JS_SetPropertyStr(native->context, global, "sendMessage",
        JS_NewCFunction(native->context, &JsEngineBridge::sendMessage, "sendMessage", 2));
    JS_SetPropertyStr(native->context, global, "__whileLoopStopped",
        JS_NewCFunction(native->context, &JsEngineBridge::loopStopped, "__whileLoopStopped", 2));
    JS_FreeValue(native->context, global);
    // The member has to be set before the bridge script runs: run() calls native() again and would
    // otherwise build another runtime.
    m_native = std::move(native);
    run(QString::fromUtf8(kBridgeJs), false);
    // Setup put off by setupOnFirstUse() happens here, before the script that caused the runtime
    // to be made.
    if (const std::optional<Setup> setup = std::exchange(m_setupOnFirstUse, std::nullopt))
        this->setup(setup->withChardet, setup->withStory);
    return *m_native;
}

JsEngine &AppContext::jsEngine()
{
    return get<JsEngine>();
}

namespace {
// The first use may come from a worker (a charset detection): other threads wait for the setup,
// while the setting-up thread's own calls pass.
std::recursive_mutex &sharedSetupLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Set at start, cleared by the first use: the mark lives beside the engine, so marking makes none.
struct SharedSetup {
    bool pending = false;
};
thread_local bool t_settingUp = false;
} // namespace

JsEngine &JsEngine::shared()
{
    AppContext &context = AppContext::current();
    JsEngine &engine = context.jsEngine();
    // The pending mark is still set while setup() runs, so a call coming back from it on this
    // thread leaves here instead of starting the setup again.
    if (t_settingUp)
        return engine;
    std::lock_guard guard(sharedSetupLock());
    SharedSetup &setup = context.get<SharedSetup>();
    if (setup.pending) {
        t_settingUp = true;
        engine.setup(true, true);
        t_settingUp = false;
        setup.pending = false;
    }
    return engine;
}

void JsEngine::setUpSharedOnFirstUse()
{
    std::lock_guard guard(sharedSetupLock());
    AppContext::current().get<SharedSetup>().pending = true;
}

void JsEngine::log(const QString &line) const
{
    if (m_logger)
        m_logger(line);
    else
        qCDebug(lcJs).noquote() << line;
}

void JsEngine::arm()
{
    // The deadline is the nearer of the per-script limit and what the current run has left. With a
    // limit of 5000 ms and 1200 ms left, m_byRun is true and the deadline is 1200 ms away. With
    // less than nothing left it equals m_armed, which run() takes as a refusal to start.
    m_armed = std::chrono::steady_clock::now();
    std::chrono::nanoseconds limit = m_limits.timeLimit;
    m_byRun = m_run && m_run->m_left <= limit;
    if (m_byRun)
        limit = std::max(std::chrono::nanoseconds(0), m_run->m_left);
    m_deadline = m_armed + limit;
}

void JsEngine::charge()
{
    // Subtracts the time since the last arm(), so the two calls belong in pairs. The remainder may
    // fall below zero. Only the current run scope pays, not the older ones behind it.
    if (m_run)
        m_run->m_left -= std::chrono::steady_clock::now() - m_armed;
}

QString JsEngine::stoppedText() const
{
    // The budget is named only when it set the deadline, so the reported time is the limit that
    // was really reached.
    if (m_byRun && m_run)
        return QStringLiteral("script stopped after %1 ms, the script time of its run").arg(m_run->m_budget.count());
    return QStringLiteral("script stopped after %1 ms").arg(m_limits.timeLimit.count());
}

JsEngine::Value JsEngine::run(const QString &code, bool guard)
{
    if (m_closed)
        return nullptr;
    // The first call may run the bridge and setup scripts. It comes before the depth is read and
    // the clock is armed, so this script's deadline starts after them.
    Native &native = this->native();
    JSContext *ctx = native.context;
    // A handler may evaluate again while a script is running. Such an inner run shares the outer
    // deadline and its charge, so nesting gains no extra time.
    const bool outer = m_depth == 0;
    if (outer) {
        // QuickJS measures stack use from a recorded top. Calls may come from another thread or
        // stack depth, and a stale top would give false overflows.
        JS_UpdateStackTop(native.runtime);
        arm();
        if (m_byRun && m_deadline <= m_armed) {
            m_lastError = stoppedText();
            m_stopped = true;
            log(QStringLiteral("evaluate error: ") + m_lastError);
            return nullptr;
        }
    }
    ++m_depth;
    m_lastError.clear();
    m_stopped = false;
    const JSValue function = native.compile(code, guard);
    // JS_EvalFunction consumes the function, so only the result is freed below.
    JSValue result = JS_IsException(function) ? function : JS_EvalFunction(ctx, function);
    --m_depth;
    Value out;
    if (JS_IsException(result)) {
        // Fetching the exception also clears it, leaving the context ready for the next script.
        m_lastError = takeException(ctx);
        // An interrupted regular expression reports running out of memory: name the real cause.
        const bool timedOut = std::chrono::steady_clock::now() > m_deadline;
        if (timedOut)
            m_lastError = stoppedText();
        m_stopped = timedOut;
        // Ordinary script errors are only kept in m_lastError; stops and exhausted memory or stack
        // are logged too.
        if (timedOut || m_lastError.contains(QLatin1String("out of memory"))
            || m_lastError.contains(QLatin1String("stack overflow")))
            log(QStringLiteral("evaluate error: ") + m_lastError);
    } else {
        out = fromJs(ctx, result);
    }
    JS_FreeValue(ctx, result);
    // Promise jobs queued by an inner run are left for the outermost one.
    if (!outer)
        return out;
    charge();
    // Settle promise jobs the script queued.
    JSContext *jobContext = nullptr;
    // The cap ends a chain of jobs that keeps queuing new ones. Each job gets a fresh deadline and
    // is charged to the run, so a spent budget also ends the loop, with the rest still queued.
    for (int i = 0; i < 10000 && JS_IsJobPending(native.runtime); ++i) {
        arm();
        if (m_byRun && m_deadline <= m_armed)
            break;
        ++m_depth;
        const int rc = JS_ExecutePendingJob(native.runtime, &jobContext);
        --m_depth;
        charge();
        // A failing job does not change the script's own result or its last error.
        if (rc < 0 && jobContext)
            JS_FreeValue(jobContext, JS_GetException(jobContext));
    }
    return out;
}

namespace {

// Where the loop guard writes into a script: text inserted at a position. At one position, what
// goes after a token comes before what goes before the next one.
struct Insertion {
    qsizetype at;
    bool beforeToken;
    QString text;
};

} // namespace

QString JsEngine::guardLoops(const QString &script)
{
    // For "while(a<b){f();}" the result resets two globals in front of the loop and puts a check
    // at the start of its body, which leaves the loop with break. Loops that the checks below do
    // not recognise stay as written.
    if (!script.contains(QLatin1String("while")))
        return script;
    using ScriptScan::Token;
    const std::vector<Token> tokens = ScriptScan::tokenize(script);
    const qsizetype count = qsizetype(tokens.size());
    const auto word = [&](qsizetype k) { return ScriptScan::text(script, tokens[size_t(k)]); };
    const auto isName = [&](qsizetype k, QStringView name) {
        return k >= 0 && k < count && tokens[size_t(k)].kind == Token::Kind::Name && word(k) == name;
    };
    const auto isPunct = [&](qsizetype k, QStringView p) {
        return k >= 0 && k < count && tokens[size_t(k)].kind == Token::Kind::Punct && word(k) == p;
    };
    // A statement that is the body of another (after "if (…)", "else", "do"): the guard's
    // statements would take its place, so the loop goes into a block with them.
    const auto isSubStatement = [&](qsizetype k) {
        if (isName(k, u"else") || isName(k, u"do"))
            return true;
        // Partner is the index of the matching parenthesis. A negative one has no match, and at 0
        // there is no token before it to look at.
        if (!isPunct(k, u")") || tokens[size_t(k)].partner <= 0)
            return false;
        const qsizetype before = tokens[size_t(k)].partner - 1;
        return isName(before, u"if") || isName(before, u"while") || isName(before, u"for") || isName(before, u"with");
    };
    const auto isLabel = [&](qsizetype k) {
        if (k < 0 || tokens[size_t(k)].kind != Token::Kind::Name || !isPunct(k + 1, u":") || isName(k, u"default"))
            return false;
        if (k == 0)
            return true;
        // In "case x:" the token before x is the name "case", so x is not taken for a label. After
        // "else" or "do" a label can really begin.
        if (tokens[size_t(k - 1)].kind == Token::Kind::Name)
            return isName(k - 1, u"else") || isName(k - 1, u"do");
        return isPunct(k - 1, u";") || isPunct(k - 1, u"{") || isPunct(k - 1, u"}") || isPunct(k - 1, u":")
            || isPunct(k - 1, u")");
    };

    // Changes are collected first and applied at the end, so the token positions stay valid for
    // the original text.
    std::vector<Insertion> insertions;
    for (qsizetype k = 0; k < count; ++k) {
        // A loop head "while (…) {" whose condition calls nothing and holds no parenthesis.
        if (!isName(k, u"while") || isPunct(k - 1, u".") || !isPunct(k + 1, u"("))
            continue;
        const qsizetype close = tokens[size_t(k + 1)].partner;
        if (close < 0 || !isPunct(close + 1, u"{") || tokens[size_t(close + 1)].partner < 0)
            continue;
        bool nested = false;
        for (qsizetype j = k + 2; j < close && !nested; ++j)
            nested = isPunct(j, u"(");
        if (nested)
            continue;
        // The end of a do-while loop.
        if (isPunct(k - 1, u"}") && isName(tokens[size_t(k - 1)].partner - 1, u"do"))
            continue;
        // Steps back over labels, two tokens at a time: for "a: b: while" it moves four tokens.
        // The resets then go before the labels, which stay attached to the loop so that "continue
        // a" still compiles.
        qsizetype first = k;
        while (isLabel(first - 2))
            first -= 2;
        // Example: "if (x) while (y) {…}" needs braces around resets and loop, or only the first
        // inserted statement would depend on the if.
        const bool wrap = isSubStatement(first - 1);
        const qsizetype body = close + 1;
        // The leading semicolon ends a previous statement that relied on the line break before the
        // loop.
        insertions.push_back({ tokens[size_t(first)].start, true,
            (wrap ? QStringLiteral("{") : QString())
                + QStringLiteral(";__whileLoopCount=0;__whileLoopStartTime=Date.now(); ") });
        // The count rises before it is compared, so 9999 rounds run in full and entering the next
        // one stops the loop.
        insertions.push_back({ tokens[size_t(body)].end, false,
            QStringLiteral(" if(++__whileLoopCount>%1||(Date.now()-__whileLoopStartTime>30000))"
                           "{__whileLoopStopped(__whileLoopCount,__whileLoopStartTime);break;}")
                .arg(kLoopGuardRounds) });
        if (wrap)
            insertions.push_back({ tokens[size_t(tokens[size_t(body)].partner)].end, false, QStringLiteral("}") });
    }
    if (insertions.empty())
        return script;
    // Example: in "if(a)while(b){}while(c){}" the brace closing the first loop's block and the
    // second loop's resets share one position; the brace has to come first.
    std::stable_sort(insertions.begin(), insertions.end(), [](const Insertion &a, const Insertion &b) {
        return a.at != b.at ? a.at < b.at : (!a.beforeToken && b.beforeToken);
    });
    QString out;
    qsizetype last = 0;
    for (const Insertion &i : insertions) {
        out += QStringView(script).mid(last, i.at - last);
        out += i.text;
        last = i.at;
    }
    out += QStringView(script).mid(last);
    return out;
}

JsEngine::Value JsEngine::evaluate(const QString &script)
{
    return run(script, true);
}

JsEngine::Value JsEngine::eval(const QString &script, const Value &bindings, const SharedBindings &shared)
{
    if (m_closed)
        return nullptr;
    // The bindings are set as global properties directly (the same globals that bindings2Js
    // assigns), so values never pass through the script parser.
    Native &native = this->native();
    // These stay defined after the evaluation, so a later script on this engine still sees them
    // until they are overwritten.
    if (bindings.is_object()) {
        JSContext *ctx = native.context;
        JSValue global = JS_GetGlobalObject(ctx);
        for (auto it = bindings.begin(); it != bindings.end(); ++it) {
            JSValue v = toJs(ctx, it.value());
            // A value that cannot be converted is bound as its text form, so the script still
            // finds the name defined.
            if (JS_IsException(v)) {
                JS_FreeValue(ctx, JS_GetException(ctx));
                v = newString(ctx, JsonValue::textForm(it.value()));
            }
            JS_SetPropertyStr(ctx, global, it.key().c_str(), v);
        }
        JS_FreeValue(ctx, global);
    }
    // Set after the plain bindings, so a name present in both ends up with the shared value.
    if (!shared.empty()) {
        JSContext *ctx = native.context;
        JSValue global = JS_GetGlobalObject(ctx);
        for (const auto &[name, value] : shared) {
            JSValue v = native.bind(name, value);
            if (JS_IsException(v)) {
                JS_FreeValue(ctx, JS_GetException(ctx));
                // A null pointer is bound as undefined without failing, so the value can be
                // dereferenced here.
                v = newString(ctx, JsonValue::textForm(*value));
            }
            JS_SetPropertyStr(ctx, global, name.c_str(), v);
        }
        JS_FreeValue(ctx, global);
    }
    return evaluate(script);
}

QString JsEngine::backquoteEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'`';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A dollar sign is escaped only before an opening brace, where a template literal would
        // start a substitution: a`b${c} becomes a\`b\${c}, while "$5" stays as it is.
        if (c == u'\\' || c == u'`' || (c == u'$' && i + 1 < text.size() && text.at(i + 1) == u'{'))
            out += u'\\';
        out += c;
    }
    out += u'`';
    return out;
}

QString JsEngine::bindings2Js(const Value &bindings)
{
    QStringList lines;
    if (!bindings.is_object())
        return QString();
    // Example: {"a": null, "b": "x"} gives "a = undefined;" and "b = `x`;" with a blank line
    // between them. Null is written as undefined, matching toJs().
    for (auto it = bindings.begin(); it != bindings.end(); ++it) {
        const Value &v = it.value();
        QString text;
        if (v.is_null())
            text = QStringLiteral("undefined");
        else if (v.is_string())
            text = backquoteEscape(JsonValue::fromStd(v.get_ref<const std::string &>()));
        else if (v.is_boolean())
            text = v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        else if (v.is_number())
            text = JsonValue::textForm(v);
        else
            text = JsonValue::fromStd(v.dump(-1, ' ', false, Value::error_handler_t::replace));
        lines << JsonValue::fromStd(it.key()) + QStringLiteral(" = ") + text + QStringLiteral(";\n");
    }
    return lines.join(u'\n');
}

void JsEngine::setupOnFirstUse(bool withChardet, bool withStory)
{
    // With a runtime in place the setup runs now; otherwise the request waits for native(), and a
    // later request replaces an earlier one.
    if (m_native)
        setup(withChardet, withStory);
    else
        m_setupOnFirstUse = Setup { withChardet, withStory };
}

void JsEngine::setup(bool withChardet, bool withStory)
{
    // The first run() below may create the runtime, and native() would then carry out a stored
    // request inside this setup.
    m_setupOnFirstUse.reset();
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    run(QStringLiteral("var window = global = globalThis;"), false);
    // A null result alone is no failure, as a script may end in undefined; the error text decides.
    // On failure the big integer script is loaded, published as BigInt, and the utilities are
    // tried once more.
    if (evaluate(QString::fromUtf8(utilsJs())).is_null() && !m_lastError.isEmpty()) {
        evaluate(QString::fromUtf8(bigIntegerJs()));
        evaluate(QStringLiteral("global.BigInt = bigInt;"));
        evaluate(QString::fromUtf8(utilsJs()));
    }
    evaluate(QStringLiteral("global.java = new Java();"));
    // This call and the next one only probe the loaded utilities; their results go to the log and
    // do not stop the setup.
    const Value test = evaluate(QStringLiteral("java.encodeURI('https://search.example/s?wd=今天')"));
    const Value loaded
        = evaluate(QStringLiteral(" var isLoaded = (typeof Buffer == 'undefined') ? \"false\" : \"true\"; isLoaded; "));
    log(QStringLiteral("setup utils.min.js %1ms, loaded: %2, run java func: %3")
            .arg(QDateTime::currentMSecsSinceEpoch() - start)
            .arg(loaded.is_string() ? JsonValue::textForm(loaded) : QStringLiteral("null"))
            .arg(test.is_string() ? QStringLiteral("true") : QStringLiteral("false")));
    if (withStory) {
        const qint64 t = QDateTime::currentMSecsSinceEpoch();
        evaluate(QString::fromUtf8(storyJs()));
        log(QStringLiteral("setup story.min.js: %1ms").arg(QDateTime::currentMSecsSinceEpoch() - t));
    }
    if (withChardet) {
        const qint64 t = QDateTime::currentMSecsSinceEpoch();
        evaluate(QString::fromUtf8(chardetJs()));
        log(QStringLiteral("setup chardet.min.js: %1ms").arg(QDateTime::currentMSecsSinceEpoch() - t));
    }
}

QString JsEngine::detectEncoding(const QByteArray &bytes)
{
    // At most the first 4096 bytes are examined, which also bounds the script text built from
    // them.
    const qsizetype n = qMin<qsizetype>(bytes.size(), 4096);
    QString array;
    // A byte takes at most three digits and a comma, and the two brackets are added on top.
    array.reserve(n * 4 + 2);
    array += u'[';
    for (qsizetype i = 0; i < n; ++i) {
        if (i)
            array += u',';
        array += QString::number(uchar(bytes.at(i)));
    }
    array += u']';
    // Needs Buffer and detectEncoding as script globals. Without them the evaluation fails, gives
    // null, and the result is an empty text.
    const Value r = evaluate(QStringLiteral("      var buffer = Buffer.from(") + array
        + QStringLiteral(");\n      detectEncoding(buffer);\n      "));
    return r.is_null() ? QString() : JsonValue::textForm(r).toLower();
}

void JsEngine::onMessage(const QString &channel, Handler handler)
{
    // The first handler of a channel stays, so the ones registered by the constructor cannot be
    // replaced.
    if (m_channels.contains(channel))
        return;
    m_channels.insert(channel, std::move(handler));
}

void JsEngine::startTimer(const Value &message)
{
    if (m_closed)
        return;
    if (!message.is_object())
        throw std::runtime_error("timer message is not an object");
    const QString index = JsonValue::textForm(message.value("timeoutIndex", Value("")));
    const Value t = message.value("timeout", Value());
    // The delay is clamped to what an int can hold: -5 becomes 0 and 3000000000 becomes
    // 2147483647. A missing or non-numeric delay means 0.
    const int delay = t.is_number() ? int(qBound(0.0, t.get<double>(), 2147483647.0)) : 0;
    static Clock systemClock;
    AppContext *context = AppContext::currentOrNull();
    // This id is the host's own key for the timer; the index came from the script and is only used
    // to find the function again.
    const quint64 id = m_nextTimer++;
    m_pending[id] = startClockTimer(
        context ? context->clock() : systemClock, std::chrono::milliseconds(delay), m_timers.get(), [this, id, index] {
            // Leaving the map before the script runs means that a timer set from within the
            // callback does not compete with the fired one for the limit.
            m_pending.erase(id); // a timer may be dropped from inside its own callback
            fireTimer(index);
        });
}

void JsEngine::fireTimer(const QString &index)
{
    if (m_closed)
        return;
    // Dumping the index as JSON yields a quoted and escaped literal that can be placed in the
    // script text.
    const QString quoted = QString::fromStdString(Value(JsonValue::toStd(index)).dump());
    // The function is removed before it is called, so it is gone even if it throws. An index no
    // longer in the table does nothing.
    run(QStringLiteral("(function(){var f=__timeoutFns[") + quoted + QStringLiteral("];delete __timeoutFns[") + quoted
            + QStringLiteral("];if(typeof f=='function')f();})();"),
        false);
}

int JsEngine::pendingTimers() const
{
    return int(m_pending.size());
}

void JsEngine::close()
{
    // The flag goes first: clearTimers() then skips its script, and a late timer or evaluation
    // returns at once. The runtime itself remains until the destructor.
    m_closed = true;
    clearTimers();
    if (m_native)
        m_native->forgetBindings();
}

void JsEngine::clearTimers()
{
    // A dropped timer never fires; one may be running its own callback, which has left the map.
    m_pending.clear();
    // An engine that never ran a script has no timer functions to forget.
    if (m_closed || !m_native)
        return;
    static const char kForget[] = "__timeoutFns = {};";
    // Evaluated directly rather than through run(), which would clear m_lastError and count the
    // time against a run.
    JSValue r = JS_Eval(m_native->context, kForget, sizeof kForget - 1, "<timers>", JS_EVAL_TYPE_GLOBAL);
    if (JS_IsException(r))
        JS_FreeValue(m_native->context, JS_GetException(m_native->context));
    JS_FreeValue(m_native->context, r);
}

JsEngine::RunScope::RunScope(std::shared_ptr<JsEngine> engine, std::chrono::milliseconds budget)
    : m_engine(std::move(engine))
    , m_budget(budget)
    , m_left(budget)
{
    // A scope without an engine does nothing, here and in the destructor.
    if (!m_engine)
        return;
    // Scopes form a chain from newest to oldest, and the newest one supplies the budget. The
    // engine keeps a bare pointer to it, so the scope must not change its address.
    m_older = m_engine->m_run;
    m_engine->m_run = this;
}

JsEngine::RunScope::~RunScope()
{
    if (!m_engine)
        return;
    // Scopes may end out of order. If A was opened before B and ends first, the walk goes from
    // m_run (B) to B's m_older, finds A there and replaces it with A's own m_older; B stays
    // current.
    RunScope **link = &m_engine->m_run;
    while (*link && *link != this)
        link = &(*link)->m_older;
    if (*link)
        *link = m_older;
    // Pending timers are dropped once the last scope is gone; while another one remains they keep
    // running.
    if (!m_engine->m_run)
        m_engine->clearTimers();
}

void JsEngine::loadAssets()
{
    // Collected in a local first, so a file that cannot be read leaves the engine's present assets
    // as they were.
    Assets a;
    a.utils = readAsset(kUtils);
    a.chardet = readAsset(kChardet);
    a.story = readAsset(kStory);
    a.bigInteger = readAsset(kBigInteger);
    m_assets = std::move(a);
    m_assetsLoaded = true;
}

namespace {
// The shared engine's assets, read on first use; asking for them does not set the engine up.
const JsEngine::Assets &presetAssets()
{
    JsEngine &engine = AppContext::current().jsEngine();
    if (!engine.assetsLoaded())
        engine.loadAssets();
    // The reference leads into the engine's own assets, so a later loadAssets() replaces the bytes
    // behind it.
    return engine.assets();
}
} // namespace

void JsEngine::loadPresetJsSync()
{
    // Reads the files again even if they are loaded. Going through shared(), it also carries out a
    // pending setup first.
    shared().loadAssets();
}

QCoro::Task<void> JsEngine::loadPresetJs()
{
    // The whole read happens in this call; nothing is awaited.
    loadPresetJsSync();
    co_return;
}

const QByteArray &JsEngine::utilsJs()
{
    return presetAssets().utils;
}
const QByteArray &JsEngine::chardetJs()
{
    return presetAssets().chardet;
}
const QByteArray &JsEngine::storyJs()
{
    return presetAssets().story;
}
const QByteArray &JsEngine::bigIntegerJs()
{
    return presetAssets().bigInteger;
}

JsEngine::Value tryJsonDecode(const QString &text)
{
    const std::optional<Json> v = JsonValue::tryJsonDecode(text);
    // Text that cannot be decoded and the JSON text "null" both come back as a null value.
    return v ? *v : JsEngine::Value();
}

std::optional<QString> jsChannelGetFirstArg(const JsEngine::Value &message)
{
    // Only a text counts: ["5"] gives "5", while [5] and an empty list give no value.
    if (!message.is_array() || message.empty() || !message.front().is_string())
        return std::nullopt;
    return JsonValue::fromStd(message.front().get_ref<const std::string &>());
}

QStringList jsChannelGetArgList(const JsEngine::Value &message)
{
    QStringList out;
    // A message that is not a list yields no arguments, so callers need to check for an empty
    // result.
    if (!message.is_array())
        return out;
    for (const JsEngine::Value &v : message)
        out << (v.is_null() ? QStringLiteral("null") : JsonValue::textForm(v));
    return out;
}
