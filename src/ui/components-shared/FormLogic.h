#pragma once

#include "business/model/PlainRecords.h"
#include "business/model/Site.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

#include <memory>

// A small form that validates when the user commits: with errors it re-checks every edit
// from then on and shows each field's message; without errors every field is saved into the
// record the form was given and `committed` follows.
class FormLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one of the forms")
    Q_PROPERTY(bool autoValidate READ autoValidate NOTIFY validationChanged)
    Q_PROPERTY(QVariantMap errors READ errors NOTIFY validationChanged)
public:
    explicit FormLogic(QObject *parent = nullptr);

    bool autoValidate() const { return m_autoValidate; }
    // Field name → translated message, while the form re-checks.
    QVariantMap errors() const { return m_errors; }

    Q_INVOKABLE QString value(const QString &field) const { return m_values.value(field).toString(); }
    Q_INVOKABLE void edit(const QString &field, const QString &value);
    // The commit button.
    Q_INVOKABLE bool commit();
    Q_INVOKABLE void cancel() { Q_EMIT cancelled(); }

    // Translation keys of the messages; empty when valid.
    static QString validateName(const QString &value);
    static QString validateUrl(const QString &value, bool engine);

Q_SIGNALS:
    void validationChanged();
    void valuesChanged();
    void committed();
    void cancelled();

protected:
    // The message key of one field; empty when valid.
    virtual QString validate(const QString &field, const QString &value) const = 0;
    // The shown message of a field whose check gave `key`: by default its translation.
    virtual QString message(const QString &field, const QString &key) const;
    virtual QStringList fields() const = 0;
    virtual void save() = 0;
    void setValue(const QString &field, const QString &value);

private:
    void recheck();

    QVariantMap m_values;
    QVariantMap m_errors;
    bool m_autoValidate = false;
};

// Edits a search engine or favourite site in place: name, URL (braces allowed) and the pin.
class SiteFormLogic : public FormLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page")
    Q_PROPERTY(bool top READ top WRITE setTop NOTIFY topChanged)
public:
    explicit SiteFormLogic(std::shared_ptr<Site> site, QObject *parent = nullptr);
    bool top() const { return m_site->top; }
    // Written into the site at once, before any commit.
    void setTop(bool top);

Q_SIGNALS:
    void topChanged();
    // After the name is saved the URL field takes the focus.
    void focusUrl();

protected:
    QString validate(const QString &field, const QString &value) const override;
    QStringList fields() const override { return { QStringLiteral("name"), QStringLiteral("url") }; }
    void save() override;

private:
    std::shared_ptr<Site> m_site;
};

// Edits an interceptor in place: its pattern (a URL) and the enabled flag.
class InterceptorFormLogic : public FormLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page")
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
public:
    explicit InterceptorFormLogic(std::shared_ptr<Interceptor> interceptor, QObject *parent = nullptr);
    bool enabled() const { return m_interceptor->enabled > 0; }
    void setEnabled(bool enabled);

Q_SIGNALS:
    void enabledChanged();

protected:
    QString validate(const QString &field, const QString &value) const override;
    QStringList fields() const override { return { QStringLiteral("regex") }; }
    void save() override;

private:
    std::shared_ptr<Interceptor> m_interceptor;
};

// Asks for one URL to import from.
class SingleUrlLogic : public FormLogic
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString savedUrl READ savedUrl NOTIFY committed)
public:
    using FormLogic::FormLogic;
    QString savedUrl() const { return m_saved; }

protected:
    QString validate(const QString &field, const QString &value) const override;
    QStringList fields() const override { return { QStringLiteral("url") }; }
    void save() override { m_saved = value(QStringLiteral("url")); }

private:
    QString m_saved;
};
