#include "common/WriteNotice.h"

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
    if (!show || !told().insert(kind).second)
        return false;
    show(kind, error);
    return true;
}

void succeeded(Kind kind)
{
    told().erase(kind);
}

} // namespace WriteNotice
