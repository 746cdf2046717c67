/*
 * Turns a fault into the user's message by looking up its translation key in a fixed table and
 * filling the file name into the translated text as the parameter called name.
 */
#include "business/localbook/LocalBookError.h"

#include "common/Tr.h"

#include <QVariantMap>

#include <algorithm>
#include <iterator>
#include <utility>

namespace LocalFaults {

QString message(LocalFault fault, const QString &fileName)
{
    static constexpr std::pair<LocalFault, const char *> kKeys[] = {
        { LocalFault::empty, "error_localEmpty" },
        { LocalFault::tooLarge, "error_localTooLarge" },
        { LocalFault::notText, "error_localNotText" },
        { LocalFault::damaged, "error_localDamaged" },
        { LocalFault::notEpub, "error_localNotEpub" },
        { LocalFault::entryTooLarge, "error_localEntryTooLarge" },
        { LocalFault::unreadable, "error_localUnreadable" },
    };
    const auto found
        = std::find_if(std::begin(kKeys), std::end(kKeys), [fault](const auto &k) { return k.first == fault; });
    // A fault without a row gets the unreadable text, so a new LocalFault value needs its own row
    // to be told apart.
    const char *key = found == std::end(kKeys) ? "error_localUnreadable" : found->second;
    return Tr::text(QString::fromLatin1(key), { { QStringLiteral("name"), fileName } });
}

} // namespace LocalFaults
