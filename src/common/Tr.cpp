#include "common/Tr.h"

#include "context/AppContext.h"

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

QString fill(QString text, const QVariantMap &params)
{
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
