/*
 * Holds a form's field texts in one map; subclasses name the fields, check each one and store the
 * values. When commit() finds an error it turns on re-checking for the rest of the form's life,
 * fills the error map and shows a toast; otherwise it clears old errors, saves and signals. The
 * site and interceptor forms write into a shared record, and their flag setters do so without
 * waiting for a commit.
 */
#include "ui/components-shared/FormLogic.h"

#include "core/RegExps.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

namespace {

// The whole value must match: `$` alone would let a trailing line break through.
bool wholeMatch(const QRegularExpression &re, const QString &value)
{
    // For example, "abc" with a line break after it matches "^abc$" over three of its four
    // characters, so the length test refuses it.
    const auto m = re.match(value);
    return m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == value.size();
}

} // namespace

FormLogic::FormLogic(QObject *parent)
    : QObject(parent)
{
    // Shown messages follow the language.
    connect(AppTranslation::instance(), &AppTranslation::localeChanged, this, [this] {
        // The error map holds translated texts, not keys, so it has to be rebuilt.
        if (m_autoValidate)
            recheck();
    });
}

QString FormLogic::validateName(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("form_nameIsRequired") : QString();
}

QString FormLogic::validateUrl(const QString &value, bool engine)
{
    if (value.isEmpty())
        return QStringLiteral("form_urlIsRequired");
    return wholeMatch(engine ? RegExps::engineUrl() : RegExps::url(), value) ? QString()
                                                                             : QStringLiteral("form_invalidUrl");
}

QString FormLogic::message(const QString &, const QString &key) const
{
    return AppTranslation::text(key);
}

void FormLogic::setValue(const QString &field, const QString &value)
{
    m_values.insert(field, value);
    Q_EMIT valuesChanged();
}

void FormLogic::edit(const QString &field, const QString &value)
{
    // A missing field also reads as empty, so contains() is what lets a first edit to an empty
    // text be stored.
    if (m_values.value(field).toString() == value && m_values.contains(field))
        return;
    setValue(field, value);
    if (m_autoValidate)
        recheck();
}

void FormLogic::recheck()
{
    // Starting from an empty map drops the message of a field that has become valid.
    m_errors.clear();
    for (const QString &field : fields()) {
        const QString key = validate(field, value(field));
        if (!key.isEmpty())
            m_errors.insert(field, message(field, key));
    }
    Q_EMIT validationChanged();
}

bool FormLogic::commit()
{
    bool valid = true;
    // The checks stop at the first failure; recheck() then runs them all to collect every message.
    for (const QString &field : fields())
        valid = valid && validate(field, value(field)).isEmpty();
    if (!valid) {
        m_autoValidate = true;
        recheck();
        Toast::instance()->error(AppTranslation::text(QStringLiteral("form_inputError")));
        return false;
    }
    if (!m_errors.isEmpty()) {
        m_errors.clear();
        Q_EMIT validationChanged();
    }
    // Saving comes before the signal, so a receiver finds the new values in place.
    save();
    Q_EMIT committed();
    return true;
}

SiteFormLogic::SiteFormLogic(std::shared_ptr<Site> site, QObject *parent)
    : FormLogic(parent)
    , m_site(site ? std::move(site) : std::make_shared<Site>())
{
    // The form edits copies: the site's name and URL stay as they were until save().
    setValue(QStringLiteral("name"), m_site->name);
    setValue(QStringLiteral("url"), m_site->url);
}

void SiteFormLogic::setTop(bool top)
{
    if (top == m_site->top)
        return;
    m_site->top = top;
    Q_EMIT topChanged();
}

QString SiteFormLogic::validate(const QString &field, const QString &value) const
{
    // Any field but "name" is checked as an engine URL, so a new field needs a case of its own
    // here.
    return field == QLatin1String("name") ? validateName(value) : validateUrl(value, true);
}

void SiteFormLogic::save()
{
    m_site->name = value(QStringLiteral("name"));
    // A directly connected slot runs at this point, so a change it makes to the URL field is still
    // picked up by the next line.
    Q_EMIT focusUrl();
    m_site->url = value(QStringLiteral("url"));
}

InterceptorFormLogic::InterceptorFormLogic(std::shared_ptr<Interceptor> interceptor, QObject *parent)
    : FormLogic(parent)
    , m_interceptor(interceptor ? std::move(interceptor) : std::make_shared<Interceptor>())
{
    setValue(QStringLiteral("regex"), m_interceptor->regex);
}

void InterceptorFormLogic::setEnabled(bool enabled)
{
    // The parameter hides the method, hence this->. The two are compared as flags, so a record
    // value already above 0 is left alone when enabled again.
    if (enabled == this->enabled())
        return;
    m_interceptor->enabled = enabled ? 1 : 0;
    Q_EMIT enabledChanged();
}

QString InterceptorFormLogic::validate(const QString &, const QString &value) const
{
    return validateUrl(value, false);
}

void InterceptorFormLogic::save()
{
    m_interceptor->regex = value(QStringLiteral("regex"));
}

// The form has one field, so its name is not looked at.
QString SingleUrlLogic::validate(const QString &, const QString &value) const
{
    return validateUrl(value, false);
}
