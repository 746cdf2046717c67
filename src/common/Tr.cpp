#include "common/Tr.h"

#include "context/AppContext.h"

#include <QRegularExpression>

#include <algorithm>

namespace Tr {

namespace {
// The resolver of one application context.
struct Resolver {
    std::function<QString(const QString &)> resolve;
};
std::function<QString(const QString &)> &resolver()
{
    return AppContext::current().get<Resolver>().resolve;
}
} // namespace

QString text(const QString &key)
{
    const auto &r = resolver();
    if (!r)
        return key;
    const QString t = r(key);
    return t.isEmpty() ? key : t;
}

namespace {
// "{@m|book|books}" becomes its first form when the value of "m" is 1, else its second. A
// choice over a name not in `params` stays as written.
QString choosePlurals(const QString &text, const QVariantMap &params)
{
    static const QRegularExpression choice(QStringLiteral(R"(\{@([a-z][a-z0-9]*)\|([^|{}]*)\|([^|{}]*)\})"));
    if (!text.contains(QLatin1Char('{')))
        return text;
    QString out;
    qsizetype from = 0;
    for (auto it = choice.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const auto value = params.constFind(m.captured(1));
        if (value == params.constEnd())
            continue;
        bool number = false;
        const double n = value->toString().toDouble(&number);
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += number && n == 1 ? m.captured(2) : m.captured(3);
        from = m.capturedEnd();
    }
    return from == 0 ? text : out + QStringView(text).mid(from);
}
} // namespace

QString fill(QString text, const QVariantMap &params)
{
    text = choosePlurals(text, params);
    QStringList names = params.keys();
    // "@o1" must not be filled by the value of "o".
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &name : names)
        text.replace(QLatin1Char('@') + name, params.value(name).toString());
    return text;
}

QString text(const QString &key, const QVariantMap &params)
{
    return fill(text(key), params);
}

void setResolver(std::function<QString(const QString &)> r)
{
    resolver() = std::move(r);
}

} // namespace Tr
