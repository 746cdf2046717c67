/*
 * Hands out the linked uchardet functions as a table of pointers through a Qt plugin interface.
 */
#include "core/UchardetLib.h"

#include <QObject>

namespace {

class UchardetPlugin : public QObject, public UchardetLib
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderUchardetLib_iid)
    Q_INTERFACES(UchardetLib)
public:
    const UchardetApi &api() const override
    {
        // The order must match the fields of UchardetApi.
        static const UchardetApi calls { &uchardet_new, &uchardet_delete, &uchardet_handle_data, &uchardet_data_end,
            &uchardet_get_charset };
        return calls;
    }
};

} // namespace

#include "UchardetPlugin.moc"
