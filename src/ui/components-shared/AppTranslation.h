#pragma once

#include "business/prefs/PrefsTypes.h"
#include "ui/components-shared/QtLocalisation.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QTranslator>
#include <QVariantMap>

#include <optional>

// The supported UI locales, in this order.
enum class AppLocales { zh, en, zh_hk };

struct AppLocalesExt {
    static LocaleId localeOf(AppLocales value);
    // "AppLocales.zh"
    static QString toString(AppLocales value);
    // zh_CN, en_US, zh_HK.
    static std::vector<LocaleId> supports();
};

// Native and English names of the supported locales.
struct LocaleNameExt {
    static QString nativeName(const LocaleId &locale);
    static QString englishName(const LocaleId &locale);
};

// Resolves translation keys at display time in the current locale, falling back to zh_CN and
// then to the key itself. QML texts use qsTr("key") (re-evaluated when the locale changes) or
// AppTranslation.tr(key, params).
class AppTranslation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString locale READ localeName NOTIFY localeChanged)
    Q_PROPERTY(int revision READ revision NOTIFY localeChanged)
    Q_PROPERTY(QStringList supports READ supportedNames CONSTANT)
public:
    static AppTranslation *instance();
    static AppTranslation *create(QQmlEngine *engine, QJSEngine *);

    // The tables, in table order.
    static const QStringList &tableNames();
    // A key's text for a locale (none: the key itself).
    static QString translate(const std::optional<LocaleId> &locale, const QString &key);
    // In the current locale.
    static QString text(const QString &key);
    static QString text(const QString &key, const QVariantMap &params);

    // Safe to call from any thread.
    std::optional<LocaleId> currentLocale() const;
    void setLocale(const std::optional<LocaleId> &locale);
    QString localeName() const;
    int revision() const { return m_revision; }
    QStringList supportedNames() const;

    // Makes `engine` re-evaluate its translated bindings on each locale change.
    void attachEngine(QQmlEngine *engine);

    Q_INVOKABLE QString tr(const QString &key, const QVariantMap &params = {}) const;
    // Fills "@name" placeholders, longer names first.
    Q_INVOKABLE QString fill(const QString &text, const QVariantMap &params) const;
    Q_INVOKABLE QString nativeName(const QString &locale) const;
    Q_INVOKABLE QString englishName(const QString &locale) const;
    // Writes the locale preference; the app follows it at once.
    Q_INVOKABLE void choose(const QString &locale);

    // Takes the locale from the preferences, follows its changes, registers the resolver of
    // lower code and the translator of QML texts. Idempotent.
    static void install();

Q_SIGNALS:
    void localeChanged();

private:
    explicit AppTranslation(QObject *parent = nullptr);

    class KeyTranslator;
    mutable QMutex m_lock; // guards m_locale: look-ups may come from worker threads
    std::optional<LocaleId> m_locale;
    int m_revision = 0;
    QList<QPointer<QQmlEngine>> m_engines;
    KeyTranslator *m_translator = nullptr;
    QtLocalisation m_qt; // Qt's own texts and the default QLocale follow the app's locale
};
