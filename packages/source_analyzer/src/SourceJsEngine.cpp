/*
 * Connects calls from source scripts to host code. A handler registered under a channel name takes
 * the message, reads its arguments if it needs them, does the work and returns a script value.
 * Rule and variable channels work on the BookSource, logging ones on the JsEngine. Unsupported
 * names get handlers as well, which log the call and answer null. The time channels go through
 * timeFormat, which parses and prints in UTC so that the clock time stays as written.
 */
#include "SourceJsEngine.h"

#include "AnalyzeRule.h"
#include "RuleValue.h"
#include "core/Charsets.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <stdexcept>

namespace {

using Value = JsEngine::Value;

Value text(const QString &s)
{
    return JsonValue::toStd(s);
}

// Rule values as script values: elements and nodes as their markup, lists as arrays.
Value toScript(const RuleValue &v)
{
    // A missing result becomes a script null, which scripts can tell apart from an empty text.
    if (v.isNone())
        return nullptr;
    if (v.isText())
        return text(v.text());
    if (v.isJson())
        return v.json();
    if (v.isList()) {
        // Entries are converted one by one through the same function, so a list inside a list
        // becomes an array inside an array.
        Value out = Value::array();
        for (const RuleValue &e : v.entries())
            out.push_back(toScript(e));
        return out;
    }
    return text(v.toText());
}

// Reads the clock fields as they stand and labels them UTC. Returns nullopt when neither pattern
// fits, or when the fields fit but name no real date or time, such as 2024/2/30.
std::optional<QDateTime> parseTime(const QString &t)
{
    // Month, day and hour may have one digit, but a time needs its minutes: "2024/1/5 7:03" fits,
    // "2024/1/5 7" does not.
    static const QRegularExpression slashed(
        QStringLiteral("^(\\d{4})/(\\d{1,2})/(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    // Hours may stand alone here, and the colons may be left out, so "2024-01-05T0703" is 07:03. A
    // numeric offset such as "+08:00" does not fit; only "Z" may follow the time.
    static const QRegularExpression dashed(QStringLiteral(
        "^([+-]?\\d{4,6})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2})(?::?(\\d{2})(?::?(\\d{2})(?:[.,](\\d+))?)?)?)?(Z)?$"));
    const QString s = t.trimmed();
    QRegularExpressionMatch m = slashed.match(s);
    if (!m.hasMatch())
        m = dashed.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    // Groups that took no part in the match are empty texts, which toInt turns into 0, so a date
    // alone means midnight.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int ms = 0;
    // The fraction group exists only in the dashed pattern. Padding and cutting give milliseconds:
    // "5" becomes "500", "12" becomes "120", and "123456" becomes "123", so further digits are
    // dropped, not rounded.
    if (m.lastCapturedIndex() >= 7 && !m.captured(7).isEmpty())
        ms = QString(m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

QString fromIcu(const icu::UnicodeString &s)
{
    // Both libraries store UTF-16 units, so the buffer can be copied directly. The length is
    // passed because an ICU buffer need not end with a zero.
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

QString firstOrEmpty(const Value &message)
{
    return jsChannelGetFirstArg(message).value_or(QString());
}

// Hashes the UTF-8 bytes and returns 32 lower-case hexadecimal digits.
QString md5(const QString &s)
{
    return QString::fromLatin1(QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

QString SourceJsEngine::timeFormat(const QString &time, const QString &pattern)
{
    if (pattern.trimmed().isEmpty())
        throw std::runtime_error("the time pattern is blank");
    const std::optional<QDateTime> t = parseTime(time);
    if (!t)
        throw std::runtime_error("invalid date-time: " + time.toStdString());
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString icuPattern(reinterpret_cast<const UChar *>(pattern.utf16()), int32_t(pattern.size()));
    // The root locale keeps month and day names independent of the language set on the machine.
    icu::SimpleDateFormat format(icuPattern, icu::Locale::getRoot(), status);
    if (U_FAILURE(status))
        throw std::runtime_error("invalid time pattern: " + pattern.toStdString());
    // The formatter takes ownership of the zone. It must match the zone given by parseTime: with
    // the machine's own zone, 07:03 would be printed shifted by the local offset.
    format.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    icu::UnicodeString out;
    format.format(UDate(t->toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

void SourceJsEngine::setupChannels(BookSource &source)
{
    if (source.jsEngine)
        setupChannels(source, *source.jsEngine);
}

void SourceJsEngine::setupChannels(BookSource &source, JsEngine &engine)
{
    setupSyncChannels(source, engine);
    setupUnsupportedChannels(engine);
}

void SourceJsEngine::setupSyncChannels(BookSource &source, JsEngine &engine)
{
    // The handlers keep these pointers and run when a script calls, after this function has
    // returned. Source and engine must therefore stay alive at the same address as long as a
    // handler can run.
    BookSource *s = &source;
    JsEngine *e = &engine;
    // Without arguments the answer is an empty text, and without a second one the default pattern
    // applies. An exception from timeFormat leaves the handler.
    auto format = [](const Value &message) -> Value {
        const QStringList args = jsChannelGetArgList(message);
        if (args.isEmpty())
            return "";
        return text(timeFormat(args[0], args.size() >= 2 ? args[1] : kDefaultTimePattern));
    };
    engine.onMessage(QStringLiteral("java_timeFormatUTC"), format);
    engine.onMessage(QStringLiteral("java_timeFormat"), format);
    engine.onMessage(QStringLiteral("java_utf8ToGbk"), [](const Value &message) -> Value {
        const std::optional<QString> arg = jsChannelGetFirstArg(message);
        if (!arg)
            return "";
        return text(Charsets::decodeBytes(arg->toUtf8(), QStringLiteral("gbk")));
    });
    engine.onMessage(QStringLiteral("java_md5Encode"), [](const Value &message) -> Value {
        const std::optional<QString> arg = jsChannelGetFirstArg(message);
        return arg ? text(md5(*arg)) : Value("");
    });
    // Digits 8 to 23 of the 32, the middle half of the full hash.
    engine.onMessage(QStringLiteral("java_md5Encode16"), [](const Value &message) -> Value {
        const std::optional<QString> arg = jsChannelGetFirstArg(message);
        return arg ? text(md5(*arg).mid(8, 16)) : Value("");
    });
    // The analyzer is asked for at each call, not at registration, so the rule runs against
    // whatever the source offers at that moment.
    engine.onMessage(QStringLiteral("java_getString"), [s](const Value &message) -> Value {
        const std::optional<QString> rule = jsChannelGetFirstArg(message);
        return rule ? text(s->analyzeRule().getString(*rule)) : Value("");
    });
    engine.onMessage(QStringLiteral("java_getStringList"), [s](const Value &message) -> Value {
        const std::optional<QString> rule = jsChannelGetFirstArg(message);
        // A call without a rule still answers with an array, an empty one, so scripts can loop
        // over the result.
        Value out = Value::array();
        if (rule) {
            for (const QString &t : s->analyzeRule().getStringList(*rule))
                out.push_back(text(t));
        }
        return out;
    });
    engine.onMessage(QStringLiteral("java_get"), [s](const Value &message) -> Value {
        const std::optional<QString> key = jsChannelGetFirstArg(message);
        if (!key)
            return "";
        const std::optional<QString> v = s->getVariable(*key);
        // An unknown key gives null, while a call without a key gives an empty text.
        return v ? text(*v) : Value();
    });
    engine.onMessage(QStringLiteral("java_put"), [s](const Value &message) -> Value {
        const QStringList args = jsChannelGetArgList(message);
        // With fewer than two arguments nothing is stored. Otherwise the stored value is returned,
        // so a script can use the call inside an expression.
        if (args.size() < 2)
            return "";
        s->putVariable(args[0], args[1]);
        return text(args[1]);
    });
    engine.onMessage(QStringLiteral("java_log"), [e](const Value &message) -> Value {
        const std::optional<QString> arg = jsChannelGetFirstArg(message);
        e->log(QStringLiteral("java.log:  ") + arg.value_or(QStringLiteral("null")));
        return nullptr;
    });
    engine.onMessage(QStringLiteral("java_getElement"), [s](const Value &message) -> Value {
        const std::optional<QString> rule = jsChannelGetFirstArg(message);
        return rule ? toScript(s->analyzeRule().getElement(*rule)) : Value("");
    });
    engine.onMessage(QStringLiteral("java_getElements"), [s](const Value &message) -> Value {
        const std::optional<QString> rule = jsChannelGetFirstArg(message);
        Value out = Value::array();
        if (rule) {
            for (const RuleValue &v : s->analyzeRule().getElements(*rule))
                out.push_back(toScript(v));
        }
        return out;
    });
    // Shared by the three names below: the first argument comes back unchanged, or an empty text
    // without one.
    auto same = [](const Value &message) -> Value { return text(firstOrEmpty(message)); };
    engine.onMessage(QStringLiteral("java_toNumChapter"), same);
    engine.onMessage(QStringLiteral("java_t2s"), same);
    engine.onMessage(QStringLiteral("java_s2t"), same);
    engine.onMessage(QStringLiteral("java_randomUUID"),
        [](const Value &) -> Value { return text(QUuid::createUuid().toString(QUuid::WithoutBraces)); });
}

void SourceJsEngine::setupUnsupportedChannels(JsEngine &engine)
{
    static const char *const names[] = { "java_aesBase64DecodeToString", "java_webView", "java_createSymmetricCrypto",
        "java_decrypt", "java_startBrowserAwait", "java_digestHex", "java_setContent", "java_getCookies",
        "java_getCookie", "java_deleteCookie", "java_setCookie", "java_ajax", "java_ajaxAll" };
    JsEngine *e = &engine;
    for (const char *name : names) {
        const QString channel = QString::fromLatin1(name);
        // The channel name is captured by value, since the loop variable is gone by the time a
        // script calls.
        engine.onMessage(channel, [e, channel](const Value &message) -> Value {
            e->log(QStringLiteral("onMessage[暂不支持]: ") + channel + QStringLiteral(", ")
                + (message.is_null() ? QStringLiteral("null") : JsonValue::textForm(message)));
            return nullptr;
        });
    }
}
