/*
 * Backs the book source editor: a fixed table describes the tabs, fields are read and written
 * through the source's JSON form, and save stores the result. A field name such as
 * "search.bookList" is split at its dot, and recordKey maps the prefix to the nested rule record.
 * onReady puts the route's source into m_source and a copy into m_saved; setValue changes only
 * m_source. save finds the row by the URL in m_saved, so an edited URL still reaches the old row,
 * and then renews that copy.
 */
#include "ui/sourceedit/SourceEditLogic.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "core/StringExt.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSourceEdit, "com.brevan.reader.source")

namespace {

// One field of a tab: name is the bare JSON key without the tab's prefix, label is a translation
// key and not display text, and lines is handed to the page as it stands.
struct FieldRow {
    const char *name;
    const char *label;
    const char *kind; // "line", "text", "switch", "type"
    int lines;
};

// One tab: its prefix must be known to recordKey, or its fields would read as empty and writes to
// them would be dropped.
struct TabRow {
    const char *title;
    const char *prefix; // "" for the source itself
    std::vector<FieldRow> fields;
};

// Shared by the search and discovery tabs, whose rule records have the same fields; the tab's
// prefix alone decides whether a value lands in ruleSearch or ruleExplore.
std::vector<FieldRow> searchFields()
{
    return { { "bookList", "source_editor_search_list", "text", 5 }, { "name", "source_editor_search_name", "text", 5 },
        { "bookUrl", "source_editor_search_url", "text", 5 }, { "coverUrl", "source_editor_search_cover", "text", 5 },
        { "intro", "source_editor_search_intro", "text", 5 }, { "author", "source_editor_search_author", "text", 5 },
        { "lastChapter", "source_editor_search_last", "text", 5 },
        { "wordCount", "source_editor_search_word", "text", 5 } };
}

const std::vector<TabRow> &tabRows()
{
    // Built once, on the first call. The order of the rows and of their fields is the order in
    // which tabs() hands them to the page.
    static const std::vector<TabRow> rows {
        { "source_editor_base_title", "",
            { { "bookSourceName", "source_editor_base_name", "line", 1 },
                { "enabled", "source_editor_base_enabled", "switch", 1 },
                { "enabledExplore", "source_editor_base_enabledExplore", "switch", 1 },
                { "bookSourceUrl", "source_editor_base_url", "line", 1 },
                { "loginUrl", "source_editor_base_loginUrl", "line", 1 },
                { "bookSourceComment", "source_editor_base_description", "text", 5 },
                { "bookSourceType", "source_editor_base_type", "type", 1 },
                { "bookSourceGroup", "source_editor_base_group", "line", 1 },
                { "searchUrl", "source_editor_base_search", "text", 5 },
                { "exploreUrl", "source_editor_base_explore", "text", 10 },
                { "header", "source_editor_base_header", "text", 5 },
                { "variableComment", "source_editor_base_variable", "text", 5 } } },
        { "source_editor_search_title", "search", searchFields() },
        { "source_editor_info_title", "info",
            { { "init", "source_editor_info_init", "text", 5 }, { "name", "source_editor_search_name", "text", 5 },
                { "tocUrl", "source_editor_info_tocUrl", "text", 5 },
                { "coverUrl", "source_editor_search_cover", "text", 5 },
                { "intro", "source_editor_search_intro", "text", 5 },
                { "author", "source_editor_search_author", "text", 5 },
                { "lastChapter", "source_editor_search_last", "text", 5 },
                { "wordCount", "source_editor_search_word", "text", 5 } } },
        { "source_editor_toc_title", "toc",
            { { "chapterList", "source_editor_toc_list", "text", 5 },
                { "chapterName", "source_editor_toc_name", "text", 5 },
                { "chapterUrl", "source_editor_toc_url", "text", 5 },
                { "nextTocUrl", "source_editor_toc_nextUrl", "text", 5 },
                { "updateTime", "source_editor_toc_updateTime", "text", 5 } } },
        { "source_editor_content_title", "content",
            { { "content", "source_editor_content_content", "text", 5 },
                { "nextContentUrl", "source_editor_content_nextUrl", "text", 5 },
                { "sourceRegex", "source_editor_content_sourceRegex", "text", 5 },
                { "replaceRegex", "source_editor_content_replaceRegex", "text", 5 } } },
        { "source_editor_discovery_title", "discovery", searchFields() },
    };
    return rows;
}

// The JSON key of the source that holds a prefixed field's rule record.
const char *recordKey(const QString &prefix)
{
    if (prefix == QLatin1String("search"))
        return "ruleSearch";
    if (prefix == QLatin1String("info"))
        return "ruleBookInfo";
    if (prefix == QLatin1String("toc"))
        return "ruleToc";
    if (prefix == QLatin1String("content"))
        return "ruleContent";
    if (prefix == QLatin1String("discovery"))
        return "ruleExplore";
    // An unknown prefix gives null, which callers must test before using it as a key: value then
    // returns an empty string and setValue drops the write.
    return nullptr;
}

// Turns a JSON value into what a form field can show. Null, objects, arrays and fractions such as
// 1.5 fall through to the empty string, so a field always gets a valid QVariant.
QVariant toVariant(const ojson &v)
{
    if (v.is_string())
        return jsonread::toQString(v);
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number_integer())
        return qint64(v.get<qint64>());
    return QString();
}

// The way back from a form field to JSON. Numbers coming from QML may arrive as Double, so all
// three number types are stored as integers: 3.0 becomes 3. Other types give nullopt, on which
// setValue leaves the source alone.
std::optional<ojson> toJson(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return jsonread::fromQString(v.toString());
    case QMetaType::Bool:
        return ojson(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return ojson(v.toLongLong());
    default:
        return std::nullopt;
    }
}

void toastError(const QString &text)
{
    Toast::instance()->error(text);
}

// Pops the route when it is on top and otherwise removes it by id, so that a page opened above it
// in the meantime, for instance while a save was running, is not closed in its place. With id 0
// there is no route to remove.
void closeRoute(int routeId)
{
    Router &router = Router::instance();
    const auto top = router.top();
    if (top && top->id == routeId)
        router.pop();
    else if (routeId)
        router.removeRoute(routeId);
}

} // namespace

// Starts with a blank source so that title and the other getters have something to read before
// onReady. m_saved is initialised from m_source, so m_source must stay declared ahead of it in the
// class.
SourceEditLogic::SourceEditLogic(int routeId, QObject *parent)
    : ScreenController(parent)
    , m_routeId(routeId)
    , m_source(std::make_shared<BookSource>(BookSource::empty()))
    , m_saved(m_source->copyWith())
{
    m_changes.reset();
}

const QVariantList &SourceEditLogic::tabs()
{
    static const QVariantList list = [] {
        QVariantList out;
        for (const TabRow &tab : tabRows()) {
            QVariantList fields;
            for (const FieldRow &f : tab.fields) {
                // The prefix "search" and the key "bookList" give "search.bookList", the form that
                // value and setValue take apart again; the tab with an empty prefix uses the bare
                // key.
                const QString name = tab.prefix[0]
                    ? QString::fromLatin1(tab.prefix) + QLatin1Char('.') + QString::fromLatin1(f.name)
                    : QString::fromLatin1(f.name);
                fields.append(QVariantMap { { QStringLiteral("name"), name },
                    { QStringLiteral("label"), QString::fromLatin1(f.label) },
                    { QStringLiteral("kind"), QString::fromLatin1(f.kind) }, { QStringLiteral("lines"), f.lines } });
            }
            out.append(QVariantMap {
                { QStringLiteral("title"), QString::fromLatin1(tab.title) }, { QStringLiteral("fields"), fields } });
        }
        return out;
    }();
    return list;
}

SourceRef sourceFromArgument(const QVariant &argument)
{
    // A SourceRef is passed on and not copied, so its edits are seen by whoever else holds it.
    // JSON text, in contrast, leads to a new object below.
    if (argument.canConvert<SourceRef>() && argument.value<SourceRef>())
        return argument.value<SourceRef>();
    if (argument.typeId() != QMetaType::QString)
        return {};
    // The last argument turns parse exceptions off: broken text gives a discarded value, which is
    // no object and so ends in the null return.
    const ojson json = ojson::parse(argument.toString().toStdString(), nullptr, false);
    if (!json.is_object())
        return {};
    try {
        return std::make_shared<BookSource>(BookSource::fromJson(json));
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> source argument is no source: " + QString::fromUtf8(e.what());
        return {};
    }
}

QString SourceEditLogic::savedKey() const
{
    // Taken from m_saved and not from the edited source, so typing a new URL does not change which
    // row the next save looks for.
    return StringExt::uriRemoveTrailingSlash(m_saved.bookSourceUrl);
}

void SourceEditLogic::onReady()
{
    if (m_routeId) {
        if (SourceRef given = sourceFromArgument(Router::instance().arguments(m_routeId)))
            m_source = std::move(given);
    }
    // A separate copy, since setValue goes on to change m_source in place.
    m_saved = m_source->copyWith();
    Q_EMIT loaded();
    touch(false);
}

// Nothing else in this class announces a change of title or dirty, so every step that alters
// m_source or m_dirty has to end in this call.
void SourceEditLogic::touch(bool dirty)
{
    m_dirty = dirty;
    m_changes.update();
}

// For "search.bookList" the dot is at 6: the first 6 characters give the record ruleSearch, and
// the text from 7 on gives the key bookList. A missing key reads as an empty string.
QVariant SourceEditLogic::value(const QString &name) const
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const ojson all = m_source->toJson();
    if (dot < 0) {
        auto it = all.find(name.toStdString());
        return it == all.end() ? QVariant(QString()) : toVariant(*it);
    }
    const char *key = recordKey(name.left(dot));
    // The key has to be tested first, because operator[] on a const JSON object must not be used
    // with a key that is absent.
    if (!key || !all.contains(key) || !all[key].is_object())
        return QString();
    const ojson &record = all[key];
    auto it = record.find(name.mid(dot + 1).toStdString());
    return it == record.end() ? QVariant(QString()) : toVariant(*it);
}

void SourceEditLogic::setValue(const QString &name, const QVariant &value)
{
    const std::optional<ojson> v = toJson(value);
    if (!v)
        return;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    ojson patch = ojson::object();
    if (dot < 0) {
        patch[name.toStdString()] = *v;
    } else {
        const char *key = recordKey(name.left(dot));
        if (!key)
            return;
        // The whole record goes into the patch with one field replaced, so its other fields are
        // sent along unchanged. A source without this record starts from an empty object.
        ojson record = m_source->toJson()[key];
        if (!record.is_object())
            record = ojson::object();
        record[name.mid(dot + 1).toStdString()] = *v;
        patch[key] = record;
    }
    try {
        m_source->updateFromJson(patch);
    } catch (const std::exception &e) {
        // A refused value leaves the dirty flag as it was.
        qCWarning(lcSourceEdit) << "field not taken:" << name << e.what();
        return;
    }
    touch(true);
}

QCoro::Task<bool> SourceEditLogic::save()
{
    const SourceRef source = m_source;
    if (source->bookSourceName.isEmpty()) {
        toastError(AppTranslation::text(QStringLiteral("source_editor_other_fill"))
            + AppTranslation::text(QStringLiteral("source_editor_base_name")));
        co_return false;
    }
    if (source->bookSourceUrl.isEmpty()) {
        toastError(AppTranslation::text(QStringLiteral("source_editor_other_fill"))
            + AppTranslation::text(QStringLiteral("source_editor_base_url")));
        co_return false;
    }
    // The page may be closed while the database works, so all that is needed after the first await
    // is held in locals, and members are touched again only once self has been checked.
    const QPointer<SourceEditLogic> self(this);
    const QString key = savedKey();
    const BookSource saved = m_saved;
    try {
        // An empty key means that the source was never stored, so it is inserted; otherwise the
        // row under the old URL is updated, even when the URL itself was edited.
        if (key.isEmpty()) {
            co_await Dbm::source()->add(*source);
        } else {
            // A write that finds no row under the saved key stored nothing.
            if (co_await Dbm::source()->update(*source, key) == 0)
                throw std::runtime_error("no stored source under " + key.toStdString());
            // Books are brought up to date only when the source's URL or name differs from the
            // stored copy; a change to a rule alone skips this second write.
            if (source->bookSourceUrl != saved.bookSourceUrl || source->bookSourceName != saved.bookSourceName)
                co_await Dbm::book()->updateSource(*source, key);
        }
    } catch (const std::exception &e) {
        qCWarning(lcSourceEdit) << "--> source save failed:" << e.what();
        // SQLite's message text is the only sign that tells a URL already in use from other
        // failures.
        const bool duplicate = QString::fromUtf8(e.what()).contains(QLatin1String("UNIQUE constraint failed"));
        toastError(AppTranslation::text(
            duplicate ? QStringLiteral("source_editor_other_urlDuplicated") : QStringLiteral("common_saveFailure")));
        co_return false;
    }
    Toast::instance()->success(AppTranslation::text(QStringLiteral("common_saveSuccess")));
    // The row is written by now, so the result is true even without a page; only the member
    // updates are skipped.
    if (!self)
        co_return true;
    // From here on savedKey gives the new URL, so the save after an insert becomes an update.
    m_saved = source->copyWith();
    touch(false);
    co_return true;
}

ScreenTask SourceEditLogic::runSave(bool leaveAfter)
{
    const bool ok = co_await save();
    // After a failed save the page stays open with its edits, and save has already shown the
    // error.
    if (ok && leaveAfter)
        closeRoute(m_routeId);
}

void SourceEditLogic::saveAction()
{
    runSave(false);
}

void SourceEditLogic::back()
{
    if (m_dirty)
        Q_EMIT askSave();
    else
        closeRoute(m_routeId);
}

void SourceEditLogic::discardAndLeave()
{
    closeRoute(m_routeId);
}

void SourceEditLogic::saveAndLeave()
{
    runSave(true);
}
