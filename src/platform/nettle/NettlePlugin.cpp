/*
 * Wraps nettle's AES-256-GCM calls and its constant-time comparison in a Qt plugin that hands them
 * out as one table of function pointers.
 */
#include "platform/NettleLib.h"

#include <QObject>

namespace {

class NettlePlugin : public QObject, public NettleLib
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderNettleLib_iid)
    Q_INTERFACES(NettleLib)
public:
    const NettleApi &api() const override
    {
        static const NettleApi calls { &gcm_aes256_set_key, &gcm_aes256_set_iv, &gcm_aes256_encrypt,
            &gcm_aes256_decrypt, &gcm_aes256_digest, &memeql_sec };
        return calls;
    }
};

} // namespace

#include "NettlePlugin.moc"
