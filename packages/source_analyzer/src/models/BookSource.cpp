/*
 * Builds book sources and their rule records from JSON, writes them back, and runs the scripts
 * they carry. Reading goes through the key lists in rec::Fields. An object holding both
 * ruleSearchList and ruleChapterList takes the flat path, any other the current one, and both fill
 * the source in place and log a failure instead of passing it on. Header scripts run through
 * evalJS, which shows the script this source as JSON. The rule evaluator and the discovery entry
 * are built on first request and stay tied to the one source object that made them.
 */
#include "models/BookSource.h"

#include "AnalyzeRule.h"
#include "JsEngine.h"
#include "core/JsonValue.h"
#include "models/Discovery.h"

#include <QDateTime>
#include <QDebug>
#include <QLoggingCategory>

using namespace jsonread;

namespace {
Q_LOGGING_CATEGORY(lcSource, "com.brevan.reader.source")
} // namespace

// Shared by the rule records' readers. A value that is not an object gives an empty record, while
// an error from rec::readJson passes through to the caller; for a record inside a source, that is
// the catch in the source's own reader.
template <typename R> static R readRule(const ojson &v, rec::Form form)
{
    R r;
    if (v.is_object())
        rec::readJson(v, r, form);
    return r;
}

RuleSearch RuleSearch::fromJson(const ojson &v)
{
    return readRule<RuleSearch>(v, rec::Form::create);
}
// In the flat form ruleRecord passes the whole source object and ignores the field's key, so
// ruleSearch and ruleExplore are both filled from the same ruleSearch... keys.
RuleSearch RuleSearch::fromV2Json(const ojson &f)
{
    return readRule<RuleSearch>(f, rec::Form::flat);
}
ojson RuleSearch::toJson() const
{
    return rec::toJson(*this);
}

RuleBookInfo RuleBookInfo::fromJson(const ojson &v)
{
    return readRule<RuleBookInfo>(v, rec::Form::create);
}
RuleBookInfo RuleBookInfo::fromV2Json(const ojson &f)
{
    return readRule<RuleBookInfo>(f, rec::Form::flat);
}
ojson RuleBookInfo::toJson() const
{
    return rec::toJson(*this);
}

RuleToc RuleToc::fromJson(const ojson &v)
{
    return readRule<RuleToc>(v, rec::Form::create);
}
RuleToc RuleToc::fromV2Json(const ojson &f)
{
    return readRule<RuleToc>(f, rec::Form::flat);
}
ojson RuleToc::toJson() const
{
    return rec::toJson(*this);
}

RuleContent RuleContent::fromJson(const ojson &v)
{
    return readRule<RuleContent>(v, rec::Form::create);
}
RuleContent RuleContent::fromV2Json(const ojson &f)
{
    return readRule<RuleContent>(f, rec::Form::flat);
}
ojson RuleContent::toJson() const
{
    return rec::toJson(*this);
}

// This record has no fromV2Json, so ruleRecord calls this reader for the flat form too, and it
// then looks for "review" in the flat object itself.
RuleReview RuleReview::fromJson(const ojson &v)
{
    return readRule<RuleReview>(v, rec::Form::create);
}
ojson RuleReview::toJson() const
{
    return rec::toJson(*this);
}

namespace sourcejson {

void concurrentRate(QString &value, const ojson &obj, const char *key, rec::Form form)
{
    if (form != rec::Form::create)
        value = text(obj, key, value);
    else if (const ojson *v = present(obj, key))
        value = textForm(*v);
}

// The field's present value is the fallback in both forms. Without the key, 180 becomes the text
// "180" and parses back to 180, so an update keeps it. A text such as "fast" throws, which ends
// the reading of the whole source.
void respondTime(qint64 &value, const ojson &obj, const char *key, rec::Form form)
{
    if (form == rec::Form::flat) {
        value = integer(obj, key, value);
        return;
    }
    const ojson *v = present(obj, key);
    const QString t = v ? textForm(*v) : QString::number(value);
    const auto n = parseInt(t);
    if (!n)
        throw TypeError("FormatException: Invalid radix-10 number (respondTime: " + t.toStdString() + ")");
    value = *n;
}

} // namespace sourcejson

QString toString(Mode mode)
{
    // Indexed by the enum value, so the texts must stay in the order of Mode: Mode::json is 2 and
    // gives "Mode.json".
    static const char *names[] = { "defaultMode", "xpath", "json", "js", "regex" };
    return QStringLiteral("Mode.") + QLatin1String(names[int(mode)]);
}

BookSource BookSource::empty()
{
    BookSource s;
    s.lastUpdateTime = QDateTime::currentMSecsSinceEpoch();
    return s;
}

BookSource BookSource::fromJson(const ojson &v)
{
    BookSource s = empty();
    if (!v.is_object())
        return s;
    // Both keys are needed to choose the flat form. fromV2Json catches its own errors, so this
    // branch can stand outside the try.
    if (present(v, "ruleSearchList") && present(v, "ruleChapterList")) {
        s.fromV2Json(v);
        return s;
    }
    try {
        s.readJson(v, false);
    } catch (const std::exception &e) {
        // The error stops the reading but not the call: s is returned with whatever was set before
        // the throw and defaults for the rest.
        qCDebug(lcSource).noquote() << "BookSource.fromJson: " + QString::fromUtf8(e.what());
    }
    return s;
}

void BookSource::updateFromJson(const ojson &v)
{
    if (!v.is_object())
        return;
    if (present(v, "ruleSearchList") && present(v, "ruleChapterList")) {
        fromV2Json(v);
        return;
    }
    try {
        readJson(v, true);
    } catch (const std::exception &e) {
        qCDebug(lcSource).noquote() << "BookSource.updateFromJson: " + QString::fromUtf8(e.what());
    }
}

void BookSource::readJson(const ojson &o, bool update)
{
    rec::readJson(o, *this, update ? rec::Form::update : rec::Form::create);
}

// Errors end here, after a log line that starts with who, so callers get no sign of failure and
// the source may be partly filled.
void BookSource::fromV2Json(const ojson &f, const char *who)
{
    try {
        rec::readJson(f, *this, rec::Form::flat);
    } catch (const std::exception &e) {
        qCDebug(lcSource).noquote() << QString::fromUtf8(who) + QString::fromUtf8(e.what());
    }
}

std::shared_ptr<BookSource> BookSource::fromString(const QString &t)
{
    const std::optional<ojson> v = JsonValue::strictDecode(t);
    if (!v)
        return nullptr;
    auto s = std::make_shared<BookSource>(fromJson(*v));
    // This also catches JSON that is not an object, since fromJson then returns a default source
    // without a URL.
    if (s->bookSourceUrl.isEmpty())
        return nullptr;
    return s;
}

BookSource BookSource::copyWith() const
{
    // Callbacks, script engine and caches are not in the field list, so the copy starts without
    // them.
    BookSource s;
    rec::copyFields(*this, s);
    return s;
}

ojson BookSource::toJson() const
{
    return rec::toJson(*this);
}

// Orders by weight, then respondTime, then lastUpdateTime, the later ones only on a tie. The sign
// carries the order: weights 5 and 3 give 2, so this source comes after the other.
qint64 BookSource::compareTo(const BookSource &other) const
{
    if (weight != other.weight)
        return weight - other.weight;
    if (respondTime != other.respondTime)
        return respondTime - other.respondTime;
    return lastUpdateTime - other.lastUpdateTime;
}

BookSource::Caches::Caches() = default;
// Copying and moving take nothing over, and assignment leaves the target's own caches in place.
// Both cached objects point back at the source that built them, so handing them on would tie the
// new source to the old one.
BookSource::Caches::Caches(const Caches &) { }
BookSource::Caches::Caches(Caches &&) noexcept { }
BookSource::Caches &BookSource::Caches::operator=(const Caches &)
{
    return *this;
}
BookSource::Caches &BookSource::Caches::operator=(Caches &&) noexcept
{
    return *this;
}
BookSource::Caches::~Caches() = default;

QString toString(AnaLogLevel level)
{
    static const char *names[]
        = { "ALL", "FINEST", "FINER", "FINE", "CONFIG", "INFO", "WARNING", "SEVERE", "SHOUT", "OFF" };
    return QStringLiteral("AnaLogLevel.") + QLatin1String(names[int(level)]);
}

ojson BookSource::evalJS(const QString &script) const
{
    ojson bindings = ojson::object();
    bindings["source"] = toJson();
    bindings["baseUrl"] = fromQString(bookSourceUrl);
    // An engine set for the current run takes precedence over the shared one.
    JsEngine &engine = jsEngine ? *jsEngine : JsEngine::shared();
    return engine.eval(script, bindings);
}

AnalyzeRule &BookSource::analyzeRule()
{
    if (!m_caches.analyzeRule)
        m_caches.analyzeRule = std::make_unique<AnalyzeRule>(this);
    return *m_caches.analyzeRule;
}

ojson BookSource::tryJsonDecode(const QString &t)
{
    return JsonValue::tryJsonDecode(t).value_or(nullptr);
}

QMap<QString, QString> BookSource::getHeaderMap() const
{
    QMap<QString, QString> map;
    if (header.isEmpty())
        return map;
    try {
        QString t = header;
        const QString lower = header.toLower();
        if (lower.startsWith(QStringLiteral("@js:"))) {
            t = textForm(evalJS(header.mid(4)));
        } else if (lower.startsWith(QStringLiteral("<js>"))) {
            // The script ends at the last '<', so it may contain that sign itself. In
            // "<js>abc</js>" it is at 7, and mid(4, 3) gives "abc". With no closing tag the last
            // '<' is the opening one at 0, hence the test against 4.
            const qsizetype end = header.lastIndexOf(QLatin1Char('<'));
            if (end < 4)
                throw std::runtime_error("script has no closing tag");
            t = textForm(evalJS(header.mid(4, end - 4)));
        }
        const ojson v = tryJsonDecode(t);
        if (v.is_null())
            return map;
        if (!v.is_object())
            throw TypeError("header is not a JSON object");
        for (auto it = v.begin(); it != v.end(); ++it) {
            // A value that is not text ends the loop through the catch below; headers inserted
            // before it are still returned.
            if (!it.value().is_string())
                throw TypeError("header value of " + it.key() + " is not text");
            map.insert(QString::fromStdString(it.key()), toQString(it.value()));
        }
    } catch (const std::exception &e) {
        qCDebug(lcSource).noquote() << QStringLiteral("获取请求头[失败]: ") + bookSourceName + QStringLiteral(", ")
                + QString::fromUtf8(e.what());
    }
    return map;
}

std::shared_ptr<Discovery> BookSource::discovery()
{
    if (m_caches.discovery)
        return m_caches.discovery;
    // This empty entry is not cached, so a source that gains a bookList later still gets its real
    // entry on the next call.
    if (ruleExplore.bookList.isEmpty())
        return std::make_shared<Discovery>(Discovery::empty());
    auto d = std::make_shared<Discovery>(Discovery::empty());
    d->name = bookSourceName;
    d->url = bookSourceUrl;
    d->group = bookSourceGroup;
    d->enabled = enabledExplore;
    d->children = getDiscoveryChildren(*this);
    // Not owning: the entry is kept by this source, and a run over the entry must see (and set)
    // this source's variables.
    d->source = std::shared_ptr<BookSource>(std::shared_ptr<BookSource>(), this);
    m_caches.discovery = d;
    return d;
}
