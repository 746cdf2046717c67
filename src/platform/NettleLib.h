#pragma once

#include <QtPlugin>

#include <nettle/gcm.h>
#include <nettle/memops.h>

// The nettle calls the secret store makes (AES-256-GCM).
struct NettleApi {
    decltype(&::gcm_aes256_set_key) setKey;
    decltype(&::gcm_aes256_set_iv) setIv;
    decltype(&::gcm_aes256_encrypt) encrypt;
    decltype(&::gcm_aes256_decrypt) decrypt;
    decltype(&::gcm_aes256_digest) digest;
    decltype(&::memeql_sec) equalInConstantTime;
};

// nettle lives in a plugin, loaded when a secret is first sealed or opened (the databases do it,
// after the first frame), so that a start neither maps it nor binds its symbols.
class NettleLib
{
public:
    virtual ~NettleLib() = default;
    virtual const NettleApi &api() const = 0;

    // The calls, the plugin loaded on first use (from any thread); throws std::runtime_error
    // when it cannot load.
    static const NettleApi &get();
};

#define ReaderNettleLib_iid "com.brevan.reader.NettleLib/1"
Q_DECLARE_INTERFACE(NettleLib, ReaderNettleLib_iid)
