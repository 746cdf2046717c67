/*
 * Turns text keys into display strings by binary search in generated tables, with a fallback chain
 * from the current locale down to the key itself. C++ code asks through the static text() calls,
 * while QML reaches the same translate() through an installed QTranslator or the singleton's own
 * methods. The current locale is shared state behind a mutex. setLocale() stores it first and only
 * then signals and makes the attached QML engines re-evaluate their texts. install() connects the
 * translator, the resolver of lower code and the locale preference, so until it or setLocale()
 * runs, texts come out in zh_CN.
 */
#include "ui/components-shared/AppTranslation.h"

#include "context/AppContext.h"

#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Tr.h"
#include "generated/TranslationTables.h"
#include "ui/components-shared/ScreenLog.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The generated tables are sorted by key: a lookup is a binary search over them, with no index
// built and no text copied to the heap.
std::optional<QString> lookup(const QString &tableName, const QString &key)
{
    const TranslationTable t = translationTable(tableName);
    const QByteArray utf8 = key.toUtf8();
    // The view borrows the bytes of utf8, so that array has to outlive the search. Comparison is
    // bytewise on UTF-8, and the tables must be sorted in that same order or lower_bound misses
    // keys that exist.
    const std::string_view k(utf8.constData(), utf8.size());
    const auto it = std::lower_bound(
        t.entries.begin(), t.entries.end(), k, [&t](const TranslationEntry &entry, std::string_view wanted) {
            return std::string_view(t.strings + entry.key) < wanted;
        });
    // lower_bound gives the first entry not less than the key, which may be a different, larger
    // key, hence the equality test. An entry with an empty text still counts as found, so
    // translate() stops there and does not fall back.
    if (it == t.entries.end() || std::string_view(t.strings + it->key) != k)
        return std::nullopt;
    return QString::fromUtf8(t.strings + it->text);
}

// Texts of Qt's own dialogs that Qt's translation files leave out (the Quick file dialog's field
// labels), by their context and source text, with the key that translates each.
struct QtDialogText {
    const char *context;
    const char *source;
    const char *key;
};
constexpr QtDialogText kQtDialogTexts[] = {
    { "FileDialog", "File name", "desktop_fileDialog_fileName" },
    { "FileDialog", "Filter", "desktop_fileDialog_filter" },
};

// The context matters only for the listed dialog texts: "FileDialog" with "Filter" gives
// "desktop_fileDialog_filter". Any other source text is taken as the key itself. sourceText must
// not be null, which KeyTranslator checks beforehand.
QString keyOf(const char *context, const char *sourceText)
{
    if (context)
        for (const QtDialogText &t : kQtDialogTexts)
            if (std::strcmp(t.context, context) == 0 && std::strcmp(t.source, sourceText) == 0)
                return QString::fromLatin1(t.key);
    return QString::fromUtf8(sourceText);
}

LocaleId parseName(const QString &name)
{
    // value() yields an empty string past the end of the list, so "en" becomes language "en" with
    // no country, and "zh_CN" becomes "zh" and "CN". Parts after the second are ignored.
    const QStringList parts = name.split(QLatin1Char('_'));
    return { parts.value(0), parts.value(1) };
}

} // namespace

// --- locales

LocaleId AppLocalesExt::localeOf(AppLocales value)
{
    switch (value) {
    case AppLocales::zh:
        return { QStringLiteral("zh"), QStringLiteral("CN") };
    case AppLocales::en:
        return { QStringLiteral("en"), QStringLiteral("US") };
    case AppLocales::zh_hk:
        return { QStringLiteral("zh"), QStringLiteral("HK") };
    }
    // Reached only by a value outside the enumerators, which is treated as zh_CN; toString() gives
    // an empty string for it instead.
    return { QStringLiteral("zh"), QStringLiteral("CN") };
}

QString AppLocalesExt::toString(AppLocales value)
{
    switch (value) {
    case AppLocales::zh:
        return QStringLiteral("AppLocales.zh");
    case AppLocales::en:
        return QStringLiteral("AppLocales.en");
    case AppLocales::zh_hk:
        return QStringLiteral("AppLocales.zh_hk");
    }
    return {};
}

std::vector<LocaleId> AppLocalesExt::supports()
{
    return { localeOf(AppLocales::zh), localeOf(AppLocales::en), localeOf(AppLocales::zh_hk) };
}

QString LocaleNameExt::nativeName(const LocaleId &locale)
{
    // The comparison is on the joined language_COUNTRY form. A locale without a name here is shown
    // by that code, so the result can serve as a label for unsupported locales too.
    const QString n = locale.name();
    if (n == QLatin1String("zh_CN"))
        return QStringLiteral("简体中文");
    if (n == QLatin1String("en_US"))
        return QStringLiteral("English");
    if (n == QLatin1String("zh_HK"))
        return QStringLiteral("繁体中文");
    return n;
}

QString LocaleNameExt::englishName(const LocaleId &locale)
{
    const QString n = locale.name();
    if (n == QLatin1String("zh_CN"))
        return QStringLiteral("Simplified Chinese");
    if (n == QLatin1String("en_US"))
        return QStringLiteral("English");
    if (n == QLatin1String("zh_HK"))
        return QStringLiteral("Traditional Chinese");
    return n;
}

// --- QML texts through qsTr("key")

class AppTranslation::KeyTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        const AppTranslation *app = AppTranslation::instance();
        const auto locale = app->currentLocale();
        // A null QString tells Qt that this translator has nothing, so it goes on to the other
        // translators and finally to the source text.
        if (!locale || !sourceText)
            return {};
        const QString key = keyOf(context, sourceText);
        const QString text = AppTranslation::translate(locale, key);
        // Untranslated: the caller shows the source text, which is the key.
        return text == key ? QString() : text;
    }
    // The base class counts as empty while no translation file is loaded. This one loads none, as
    // its texts come from the tables.
    bool isEmpty() const override { return false; }
};

// --- AppTranslation

const QStringList &AppTranslation::tableNames()
{
    // The order has an effect: translate() takes the last table of a language as its fallback, so
    // zh_HK standing after zh_CN serves the other Chinese locales.
    static const QStringList names { QStringLiteral("en_US"), QStringLiteral("zh_CN"), QStringLiteral("zh_HK") };
    return names;
}

// Tries the exact table, then a table of the same language, then zh_CN, and returns the key if all
// miss. If normalized() leaves them unchanged, en_GB has no exact table and uses en_US, zh_TW uses
// zh_HK, and fr_FR goes straight to zh_CN. A key missing from an exact table continues down the
// same chain.
QString AppTranslation::translate(const std::optional<LocaleId> &locale, const QString &key)
{
    if (!locale)
        return key;
    const LocaleId l = locale->normalized();
    if (!l.countryCode.isEmpty()) {
        const QString exact = l.languageCode + QLatin1Char('_') + l.countryCode;
        if (tableNames().contains(exact))
            if (auto t = lookup(exact, key))
                return *t;
    }
    QString sameLanguage;
    for (const QString &name : tableNames())
        if (name.startsWith(l.languageCode + QLatin1Char('_')))
            sameLanguage = name; // the last one in table order
    if (!sameLanguage.isEmpty())
        if (auto t = lookup(sameLanguage, key))
            return *t;
    if (auto t = lookup(QStringLiteral("zh_CN"), key))
        return *t;
    return key;
}

AppTranslation *AppTranslation::instance()
{
    // The constructor is private, so std::make_unique could not call it; the lambda can because it
    // is written inside a member.
    return &AppContext::current().get<AppTranslation>(
        [] { return std::unique_ptr<AppTranslation>(new AppTranslation); });
}

AppTranslation *AppTranslation::create(QQmlEngine *engine, QJSEngine *)
{
    AppTranslation *app = instance();
    // Without this the QML engine may take ownership of the singleton and delete an object that
    // C++ code still uses.
    QQmlEngine::setObjectOwnership(app, QQmlEngine::CppOwnership);
    app->attachEngine(engine);
    return app;
}

AppTranslation::AppTranslation(QObject *parent)
    : QObject(parent)
    , m_locale(LocaleId { QStringLiteral("zh"), QStringLiteral("CN") })
{
}

QString AppTranslation::text(const QString &key)
{
    return translate(instance()->currentLocale(), key);
}

QString AppTranslation::text(const QString &key, const QVariantMap &params)
{
    return Tr::fill(text(key), params);
}

void AppTranslation::setLocale(const std::optional<LocaleId> &locale)
{
    // Comes before the equality check on purpose: the object starts at zh_CN, so a first call with
    // zh_CN returns early below, yet Qt's own texts must still be set. With no locale, Qt follows
    // the system.
    m_qt.apply(locale ? locale->toQLocale() : QLocale::system());
    {
        // The lock covers only the compare and the store. Slots and bindings run by the signal
        // call currentLocale(), which takes the same non-recursive mutex and would deadlock if it
        // were still held.
        QMutexLocker lock(&m_lock);
        if (m_locale == locale)
            return;
        m_locale = locale;
    }
    qCInfo(lcScreen).noquote() << "interface language:" << (locale ? locale->name() : QStringLiteral("keys"));
    // Raised before the signal so that bindings notified by it read the new number.
    ++m_revision;
    Q_EMIT localeChanged();
    for (const auto &engine : std::as_const(m_engines))
        if (engine)
            engine->retranslate();
}

std::optional<LocaleId> AppTranslation::currentLocale() const
{
    QMutexLocker lock(&m_lock);
    return m_locale;
}

QString AppTranslation::localeName() const
{
    const auto locale = currentLocale();
    return locale ? locale->name() : QString();
}

QStringList AppTranslation::supportedNames() const
{
    QStringList out;
    for (const LocaleId &l : AppLocalesExt::supports())
        out << l.name();
    return out;
}

void AppTranslation::attachEngine(QQmlEngine *engine)
{
    if (!engine)
        return;
    // Entries of destroyed engines are dropped here, and an engine already listed is not added
    // again, so one locale change retranslates it once.
    m_engines.removeAll(nullptr);
    for (const auto &e : std::as_const(m_engines))
        if (e == engine)
            return;
    m_engines << engine;
}

QString AppTranslation::tr(const QString &key, const QVariantMap &params) const
{
    return Tr::fill(translate(currentLocale(), key), params);
}

QString AppTranslation::fill(const QString &text, const QVariantMap &params) const
{
    return Tr::fill(text, params);
}

QString AppTranslation::nativeName(const QString &locale) const
{
    return LocaleNameExt::nativeName(parseName(locale));
}

QString AppTranslation::englishName(const QString &locale) const
{
    return LocaleNameExt::englishName(parseName(locale));
}

void AppTranslation::choose(const QString &locale)
{
    // Only the preference is written; setLocale() is meant to be reached through the host hook
    // that install() sets.
    PrefsSystem::locale(parseName(locale));
}

void AppTranslation::install()
{
    AppTranslation *app = instance();
    // The translator doubles as the flag for the one-time steps. The hook and the preference read
    // below run on each call, so a later call picks up the stored locale if the preferences were
    // not set up at the first.
    if (!app->m_translator) {
        app->m_translator = new KeyTranslator(app);
        QCoreApplication::installTranslator(app->m_translator);
        Tr::setResolver([](const QString &key) { return AppTranslation::text(key); });
    }
    PrefsSystem::host().setLocale = [](const LocaleId &locale) { AppTranslation::instance()->setLocale(locale); };
    if (Prefs::isSetUp()) {
        app->setLocale(PrefsSystem::locale());
        qInfo().noquote() << "--> interface locale:" << app->localeName();
    }
}
