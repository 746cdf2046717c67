/*
 * Logs failed writes and passes on the first of each kind, remembering told kinds per application
 * context until a success clears them.
 */
#include "common/WriteNotice.h"

#include "common/ServiceSignals.h"

#include <QDebug>

#include <set>

namespace WriteNotice {

namespace {
struct Told {
    std::set<Kind> kinds;
};
std::set<Kind> &told()
{
    return AppContext::current().get<Told>().kinds;
}
} // namespace

bool failed(Kind kind, const QString &error)
{
    qWarning().noquote() << "--> failed:" << error;
    ServiceSignals &out = ServiceSignals::current();
    // The receiver check comes first, so a failure nobody can be shown is not marked as told.
    if (!DialogSignals::connected(&out, QMetaMethod::fromSignal(&ServiceSignals::writeFailed))
        || !told().insert(kind).second)
        return false;
    Q_EMIT out.writeFailed(kind, error);
    return true;
}

void succeeded(Kind kind)
{
    told().erase(kind);
}

} // namespace WriteNotice
