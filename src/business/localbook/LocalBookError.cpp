#include "business/localbook/LocalBookError.h"

#include "common/Tr.h"

#include <QVariantMap>

namespace LocalFaults {

QString message(LocalFault fault, const QString &fileName)
{
    const char *key = "error_localEmpty";
    switch (fault) {
    case LocalFault::empty:
        key = "error_localEmpty";
        break;
    case LocalFault::tooLarge:
        key = "error_localTooLarge";
        break;
    case LocalFault::notText:
        key = "error_localNotText";
        break;
    case LocalFault::damaged:
        key = "error_localDamaged";
        break;
    case LocalFault::notEpub:
        key = "error_localNotEpub";
        break;
    case LocalFault::entryTooLarge:
        key = "error_localEntryTooLarge";
        break;
    case LocalFault::unreadable:
        key = "error_localUnreadable";
        break;
    }
    return Tr::text(QString::fromLatin1(key), { { QStringLiteral("name"), fileName } });
}

} // namespace LocalFaults
